/*
 * Waits on a descriptor with ppoll, working out the time left anew on each pass so that
 * interrupting signals can't stretch the wait past its deadline. The WakeSignal form runs the
 * descriptor form, then checks the flag itself.
 */
#include "modbus/transport/fd_wait.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace nivo::modbus {
namespace {

constexpr long kNanosPerSecond = 1'000'000'000;

timespec remainingUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    // ppoll rejects a negative time with EINVAL; zero makes it check once and return.
    if (left.count() <= 0) return timespec{0, 0};
    // 2.5 s left becomes 2 s and 500,000,000 ns.
    return timespec{static_cast<time_t>(left.count() / kNanosPerSecond),
                    static_cast<long>(left.count() % kNanosPerSecond)};
}

}  // namespace

WaitOutcome waitFor(int fd, short events, Clock::time_point deadline, int wakeFd) {
    for (;;) {
        // The wake's slot is left out (count 1) when there is none.
        pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const timespec left = remainingUntil(deadline);
        const int n = ppoll(p, wakeFd >= 0 ? 2 : 1, &left, nullptr);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR) continue;
            return WaitOutcome{WaitResult::Failed, err, 0};
        }
        if (n == 0) return WaitOutcome{WaitResult::TimedOut, 0, 0};
        if (wakeFd >= 0 && p[1].revents != 0) return WaitOutcome{WaitResult::Woken, 0, 0};
        // May hold POLLERR or POLLHUP, which poll reports unasked, so Ready alone doesn't promise
        // the requested event.
        return WaitOutcome{WaitResult::Ready, 0, p[0].revents};
    }
}

WaitOutcome waitFor(int fd, short events, Clock::time_point deadline, const WakeSignal* wake) {
    if (wake == nullptr) return waitFor(fd, events, deadline);
    const WaitOutcome w = waitFor(fd, events, deadline, wake->handle());
    // A raised flag overrides any result, even Ready or Failed.
    if (w.result == WaitResult::Woken || wake->raised()) return {WaitResult::Woken, ECANCELED, 0};
    return w;
}

}  // namespace nivo::modbus
