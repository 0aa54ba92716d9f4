#pragma once
// A cancel that reaches a thread blocked on a serial line or a socket at once: raised from any
// thread, it stays raised, and its handle, waited on next to the line's own, turns signalled, so
// a wait for a reply ends there and then instead of at its deadline. POSIX: an eventfd, polled
// beside the descriptor; Windows: a manual-reset event object, waited on beside the I/O's own
// event.
// Thread: any.
#include <atomic>
#include <chrono>

namespace nivo::modbus {

#ifdef _WIN32
using WaitHandle = void*;  // an event HANDLE; null when none could be made
#else
using WaitHandle = int;  // an eventfd; -1 when none could be made
#endif

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    [[nodiscard]] bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Waits up to `limit` for the signal; true once it is raised (at once if it already was).
    [[nodiscard]] bool raisedWithin(std::chrono::milliseconds limit) const;
    // What to wait on for the signal. When none could be made (the process is out of
    // descriptors or handles), waits end at their deadlines and the flag alone tells of the
    // cancel.
    [[nodiscard]] WaitHandle handle() const { return handle_; }
    // Whether there is a handle: false when the process was out of them.
    [[nodiscard]] bool canWake() const;

private:
    std::atomic<bool> raised_{false};
    WaitHandle handle_;
};

}  // namespace nivo::modbus
