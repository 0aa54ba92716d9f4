#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "modbus/transport/wake_signal.h"

namespace nivo::modbus {

WakeSignal::WakeSignal() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (handle_ >= 0) ::close(handle_);
}

bool WakeSignal::canWake() const {
    return handle_ >= 0;
}

void WakeSignal::raise() {
    if (raised_.exchange(true, std::memory_order_acq_rel)) return;
    if (handle_ < 0) return;
    // Never read back: the counter stays above zero, so the descriptor stays readable for every
    // later wait too. A full counter (impossible after one write) would only mean it is readable.
    const uint64_t one = 1;
    (void)!::write(handle_, &one, sizeof one);
}

bool WakeSignal::raisedWithin(std::chrono::milliseconds limit) const {
    if (raised() || limit <= std::chrono::milliseconds::zero()) return raised();
    if (handle_ < 0) {
        std::this_thread::sleep_for(limit);
        return raised();
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd p{handle_, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) return raised();
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return raised();
    }
}

}  // namespace nivo::modbus
