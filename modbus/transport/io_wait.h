#pragma once
// How waits and transfers against a deadline end, on every platform. The serial line and the
// TCP stream use these, so that no read or write can block past the time the caller allows.
#include <chrono>
#include <cstddef>

namespace nivo::modbus {

using Clock = std::chrono::steady_clock;

enum class WaitResult { Ready, TimedOut, Failed, Woken };

struct WaitOutcome {
    WaitResult result = WaitResult::TimedOut;
    int error = 0;      // errno when Failed
    short revents = 0;  // what poll reported when Ready (POSIX)
};

// How a read or write against a deadline ended.
enum class IoStatus {
    Ok,
    TimedOut,
    Failed,  // see `error`
    Closed,  // the peer closed the connection
};

struct IoOutcome {
    IoStatus status = IoStatus::Ok;
    size_t bytes = 0;  // bytes moved before the outcome
    int error = 0;     // errno when Failed
};

}  // namespace nivo::modbus
