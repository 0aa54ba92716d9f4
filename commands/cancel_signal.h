#pragma once
// The cancel signal of one command run: set by "Cancel" (or by closing the dialog) and by the
// done-check; the worker polls it between attempts.
// Thread: any.
#include <atomic>

namespace nivo {

class CancelSignal {
public:
    void set() { set_.store(true, std::memory_order_release); }
    [[nodiscard]] bool isSet() const { return set_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> set_{false};
};

}  // namespace nivo
