/*
 * Turns a deadline into Win32 millisecond waits and repeats them until a handle is signalled, a
 * wait fails or the deadline has passed.
 */
#include "modbus/transport/handle_wait.h"

#include <algorithm>

namespace nivo::modbus {

DWORD millisecondsUntil(Clock::time_point deadline) {
    constexpr auto kLongestWait = std::chrono::milliseconds(INFINITE - 1);
    // With 0.2 ms left this gives 1, not 0, which would make the loop below spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return 0;
    // Capped before the cast, so a distant deadline can't wrap around in a DWORD.
    return static_cast<DWORD>(std::min(left, kLongestWait).count());
}

WaitResult waitForHandles(HANDLE io, HANDLE wake, Clock::time_point deadline) {
    // The wake first: of two signalled handles, a wait names the first.
    HANDLE handles[2] = {};
    DWORD count = 0;
    if (wake != nullptr) handles[count++] = wake;
    if (io != nullptr) handles[count++] = io;
    for (;;) {
        const DWORD ms = millisecondsUntil(deadline);
        DWORD r = WAIT_TIMEOUT;
        // WaitForMultipleObjects fails on a count of 0; sleeping leaves `r` at WAIT_TIMEOUT.
        if (count == 0) {
            ::Sleep(ms);
        } else {
            r = ::WaitForMultipleObjects(count, handles, FALSE, ms);
        }
        if (r == WAIT_TIMEOUT) {
            if (Clock::now() < deadline) continue;  // longer than one Win32 wait
            return WaitResult::TimedOut;
        }
        if (r == WAIT_FAILED) return WaitResult::Failed;
        if (wake != nullptr && r == WAIT_OBJECT_0) return WaitResult::Woken;
        return WaitResult::Ready;
    }
}

}  // namespace nivo::modbus
