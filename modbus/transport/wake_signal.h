#pragma once
// A cancel that reaches a thread blocked on a serial line at once: raised from any thread, it
// stays raised, and its eventfd, polled next to the line's descriptor, turns readable, so a wait
// for a reply ends there and then instead of at its deadline.
// Thread: any.
#include <atomic>

namespace nivo::modbus {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    [[nodiscard]] bool raised() const { return raised_.load(std::memory_order_acquire); }
    // The eventfd to poll for readability; -1 when none could be made (the process is out of
    // descriptors): then waits end at their deadlines, and the flag alone tells of the cancel.
    [[nodiscard]] int fd() const { return fd_; }

private:
    std::atomic<bool> raised_{false};
    int fd_ = -1;
};

}  // namespace nivo::modbus
