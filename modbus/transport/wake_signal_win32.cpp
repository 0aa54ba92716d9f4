/*
 * Implements the wake signal on a Windows event object, with an atomic flag beside it that still
 * tells of the cancel when no event could be made.
 */
#include <windows.h>

#include <thread>

#include "modbus/transport/handle_wait.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::modbus {

// Manual reset and never reset: once raised, every later wait on it ends at once too.
WakeSignal::WakeSignal() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WakeSignal::~WakeSignal() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
}

bool WakeSignal::canWake() const {
    return handle_ != nullptr;
}

void WakeSignal::raise() {
    // The flag is set before the event, so a waiter the event wakes already finds raised() true.
    if (raised_.exchange(true, std::memory_order_acq_rel)) return;
    if (handle_ != nullptr) (void)::SetEvent(handle_);
}

bool WakeSignal::raisedWithin(std::chrono::milliseconds limit) const {
    if (raised() || limit <= std::chrono::milliseconds::zero()) return raised();
    if (handle_ == nullptr) {
        // With no event to wait on, a raise during this sleep shows only once the limit has
        // passed.
        std::this_thread::sleep_for(limit);
        return raised();
    }
    const WaitResult r = waitForHandles(nullptr, handle_, Clock::now() + limit);
    return r == WaitResult::Woken || raised();
}

}  // namespace nivo::modbus
