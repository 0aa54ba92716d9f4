#include "sim/station_core.h"

#include "sim/request_handler.h"

namespace nivo::sim {

StationCore::StationCore(const StationConfig& cfg) : start_(Clock::now()), bank_(start_, cfg) {}

RequestRecord StationCore::record(Transport transport, int unit, std::span<const uint8_t> pdu,
                                  Clock::time_point now) const {
    const ParsedRequest req = parseRequestPdu(pdu);
    RequestRecord r;
    r.time_s = std::chrono::duration<double>(now - start_).count();
    r.transport = transportName(transport);
    r.unit = unit;
    r.function = req.function;
    r.address = req.address;
    r.count = req.count;
    r.words = req.words;
    r.outcome = kOutcomeIgnored;
    return r;
}

Transmission StationCore::onRequest(const Incoming& in) {
    const auto now = Clock::now();
    RequestRecord rec = record(in.transport, in.unit, in.pdu, now);
    Transmission out;
    {
        std::lock_guard lock(mu_);
        const bool forUs = in.unit == bank_.config().unit;
        if (forUs && now >= silentUntil_) {
            const std::optional<Fault> fault = faults_.next(in.transport);
            if (fault != Fault::Silent && fault != Fault::DropConnection) {
                const uint8_t function = in.pdu.empty() ? 0 : in.pdu[0];
                HandledRequest reply =
                    fault == Fault::Exception
                        ? HandledRequest{exceptionPdu(function, kExDeviceFailure), true}
                        : handleRequest(bank_, forcedExceptions_, parseRequestPdu(in.pdu), now);
                rec.outcome = reply.exception ? kOutcomeException : kOutcomeAnswered;
                out = shapeReply(fault, {in.transport, in.transaction, in.unit},
                                 std::move(reply.pdu), timing_, faults_.rng());
            } else {
                out = shapeReply(fault, {in.transport, in.transaction, in.unit}, {}, timing_,
                                 faults_.rng());
            }
        }
    }
    log_.append(std::move(rec));
    return out;
}

void StationCore::onUnusable(Transport transport, int unit, std::span<const uint8_t> pdu) {
    log_.append(record(transport, unit, pdu, Clock::now()));
}

void StationCore::injectFault(Fault f, int times) {
    std::lock_guard lock(mu_);
    faults_.inject(f, times);
}

void StationCore::clearFaults() {
    std::lock_guard lock(mu_);
    faults_.clear();
}

void StationCore::setFaultRate(double probability, uint32_t seed) {
    std::lock_guard lock(mu_);
    faults_.setRate(probability, seed);
}

void StationCore::setSilentFor(std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    std::lock_guard lock(mu_);
    silentUntil_ = until;
}

void StationCore::setReplyDelay(std::chrono::milliseconds d) {
    std::lock_guard lock(mu_);
    timing_.replyDelay = d;
}

void StationCore::setLateDelay(std::chrono::milliseconds d) {
    std::lock_guard lock(mu_);
    timing_.lateDelay = d;
}

void StationCore::setExceptionFor(uint16_t reg, uint8_t code) {
    std::lock_guard lock(mu_);
    if (code == 0) {
        forcedExceptions_.erase(reg);
    } else {
        forcedExceptions_[reg] = code;
    }
}

uint16_t StationCore::reg(uint16_t address) const {
    const auto now = Clock::now();
    std::lock_guard lock(mu_);
    return bank_.peek(address, now);
}

void StationCore::setReg(uint16_t address, uint16_t value) {
    std::lock_guard lock(mu_);
    bank_.poke(address, value);
}

StationConfig StationCore::config() const {
    std::lock_guard lock(mu_);
    return bank_.config();
}

void StationCore::setConfig(const StationConfig& cfg) {
    std::lock_guard lock(mu_);
    bank_.setConfig(cfg);
}

}  // namespace nivo::sim
