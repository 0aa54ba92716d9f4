#include "modbus/transport/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace nivo::modbus {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::raise() {
    if (raised_.exchange(true, std::memory_order_acq_rel)) return;
    if (fd_ < 0) return;
    // Never read back: the counter stays above zero, so the descriptor stays readable for every
    // later wait too. A full counter (impossible after one write) would only mean it is readable.
    const uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
}

}  // namespace nivo::modbus
