#pragma once
// Waiting on one file descriptor until a deadline. Shared by the serial line and the TCP stream so
// that no read or write can block past the time the caller allows.
#include <chrono>
#include <cstddef>

namespace nivo::modbus {

using Clock = std::chrono::steady_clock;

enum class WaitResult { Ready, TimedOut, Failed, Woken };

struct WaitOutcome {
    WaitResult result = WaitResult::TimedOut;
    int error = 0;      // errno when Failed
    short revents = 0;  // what poll reported when Ready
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

// Waits until `events` (POLLIN, POLLOUT) are possible on `fd` or the deadline passes. A deadline
// in the past still checks once without waiting. Interrupted waits resume. With a `wakeFd` (a
// WakeSignal's), the wait also ends, as Woken, as soon as that descriptor is readable; a raised
// wake outweighs a ready `fd`.
[[nodiscard]] WaitOutcome waitFor(int fd, short events, Clock::time_point deadline,
                                  int wakeFd = -1);

}  // namespace nivo::modbus
