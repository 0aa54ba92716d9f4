/*
 * Decides the fate of each request and shares one register bank, fault schedule and log among the
 * server threads. A request is parsed and its record prepared first, then it is decided under mu_,
 * and logged after the lock is released. The setters take the same lock, so a change applies
 * between two decisions, never in the middle of one.
 */
#include "sim/station_core.h"

#include "sim/request_handler.h"

namespace nivo::sim {

// start_ must stay declared before bank_, which is built from it; record times and the bank's
// measurements then count from the same instant.
StationCore::StationCore(const StationConfig& cfg) : start_(Clock::now()), bank_(start_, cfg) {}

RequestRecord StationCore::record(Transport transport, int unit, const ParsedRequest& req,
                                  Clock::time_point now) const {
    RequestRecord r;
    r.timeS = std::chrono::duration<double>(now - start_).count();
    r.transport = transportName(transport);
    r.unit = unit;
    r.function = req.function;
    r.address = req.address;
    r.count = req.count;
    r.words = req.words;
    // Stands unless decideLocked replaces it, which it does only when a reply is built.
    r.outcome = kOutcomeIgnored;
    return r;
}

Transmission StationCore::onRequest(const Incoming& in) {
    const auto now = Clock::now();
    const ParsedRequest req = parseRequestPdu(in.pdu);
    RequestRecord rec = record(in.transport, in.unit, req, now);
    if (in.transport == Transport::Tcp) rec.transaction = in.transaction;
    Transmission out;
    {
        std::lock_guard lock(mu_);
        out = decideLocked(in, req, now, rec.outcome);
    }
    // Appended only after the decision, so a thread woken by waitFor finds the registers already
    // changed. Outside mu_, a slow file write doesn't hold up other decisions.
    log_.append(std::move(rec));
    return out;
}

Transmission StationCore::decideLocked(const Incoming& in, const ParsedRequest& req,
                                       Clock::time_point now, std::string& outcome) {
    // Returns before faults_.next, so a request for another unit or during silence uses up no
    // injected fault.
    if (in.unit != bank_.config().unit || now < silentUntil_) return {};
    const ReplyAddress to{in.transport, in.transaction, in.unit};
    const std::optional<Fault> fault = faults_.next(in.transport);
    // The station never got to these requests: nothing is carried out.
    if (fault == Fault::Silent || fault == Fault::DropConnection)
        return shapeReply(fault, to, {}, timing_, faults_.rng());
    // An injected exception skips the bank and takes its function code from the raw PDU, or 0 if
    // that is empty. With the remaining faults the request still goes through handleRequest, and
    // the fault acts only in shapeReply.
    HandledRequest reply = fault == Fault::Exception
                               ? HandledRequest{exceptionPdu(in.pdu.empty() ? 0 : in.pdu[0],
                                                             ExceptionCode::ServerDeviceFailure),
                                                true}
                               : handleRequest(bank_, forcedExceptions_, req, now);
    outcome = reply.exception ? kOutcomeException : kOutcomeAnswered;
    return shapeReply(fault, to, std::move(reply.pdu), timing_, faults_.rng());
}

void StationCore::onUnusable(Transport transport, int unit, std::span<const uint8_t> pdu) {
    // No lock is needed: record reads only the constant start_, and the log locks itself.
    log_.append(record(transport, unit, parseRequestPdu(pdu), Clock::now()));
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
    // Taken before the lock, so waiting for it doesn't lengthen the silence. A later call replaces
    // the end time, so 0 ends it early.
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

void StationCore::answerLate(std::chrono::milliseconds by, int every) {
    std::lock_guard lock(mu_);
    if (by.count() <= 0) {
        faults_.setPeriodic(Fault::Late, 0);
        return;
    }
    // Overwrites the delay set by setLateDelay; stopping the periodic fault above doesn't restore
    // it.
    timing_.lateDelay = by;
    faults_.setPeriodic(Fault::Late, every);
}

void StationCore::setExceptionFor(uint16_t reg, std::optional<modbus::ExceptionCode> code) {
    std::lock_guard lock(mu_);
    if (!code) {
        forcedExceptions_.erase(reg);
    } else {
        forcedExceptions_[reg] = *code;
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
