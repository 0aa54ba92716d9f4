#pragma once
// The station as the servers see it: one call per received request that decides, under one
// lock, whether and how it is answered, and logs it. Thread-safe; the TCP and RTU server threads
// call it concurrently.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "sim/faults.h"
#include "sim/pdu.h"
#include "sim/register_bank.h"
#include "sim/request_log.h"
#include "sim/types.h"

namespace nivo::sim {

struct Incoming {
    Transport transport = Transport::Tcp;
    uint16_t transaction = 0;  // TCP only
    uint8_t unit = 0;
    std::span<const uint8_t> pdu;
};

class StationCore {
public:
    using Clock = RegisterBank::Clock;

    explicit StationCore(const StationConfig& cfg);

    // A well-framed request: carried out or not, answered or not, and logged.
    [[nodiscard]] Transmission onRequest(const Incoming& in);
    // A frame that can't be taken for a request (bad CRC, unknown protocol id, lost MBAP
    // framing): only logged, as ignored. `unit` is -1 when the frame did not carry one.
    void onUnusable(Transport transport, int unit, std::span<const uint8_t> pdu);

    void injectFault(Fault f, int times);
    void clearFaults();
    void setFaultRate(double probability, uint32_t seed);
    void setSilentFor(std::chrono::milliseconds d);
    void setReplyDelay(std::chrono::milliseconds d);
    void setLateDelay(std::chrono::milliseconds d);
    void answerLate(std::chrono::milliseconds by, int every);
    void setExceptionFor(uint16_t reg, std::optional<modbus::ExceptionCode> code);
    [[nodiscard]] uint16_t reg(uint16_t address) const;
    void setReg(uint16_t address, uint16_t value);
    [[nodiscard]] StationConfig config() const;
    void setConfig(const StationConfig& cfg);

    [[nodiscard]] RequestLog& log() { return log_; }
    [[nodiscard]] const RequestLog& log() const { return log_; }

private:
    [[nodiscard]] RequestRecord record(Transport transport, int unit, const ParsedRequest& req,
                                       Clock::time_point now) const;
    // Whether and how the request is answered; sets `outcome` when it is carried out.
    [[nodiscard]] Transmission decideLocked(const Incoming& in, const ParsedRequest& req,
                                            Clock::time_point now, std::string& outcome);

    const Clock::time_point start_;
    mutable std::mutex mu_;
    RegisterBank bank_;
    FaultSchedule faults_;
    std::map<uint16_t, modbus::ExceptionCode> forcedExceptions_;
    Clock::time_point silentUntil_{};
    ReplyTiming timing_;
    RequestLog log_;  // thread-safe on its own; appended to outside mu_
};

}  // namespace nivo::sim
