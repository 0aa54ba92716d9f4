/*
 * Keeps the process-wide default observer behind a mutex and numbers exchanges from an atomic
 * counter.
 */
#include "modbus/traffic_observer.h"

#include <atomic>
#include <mutex>

namespace nivo::modbus {
namespace {

// Read only when a client is made, never per request.
std::mutex& defaultMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<TrafficObserver>& defaultSlot() {
    // Built on the first call, so code running during static initialization finds it constructed.
    static std::shared_ptr<TrafficObserver> slot;
    return slot;
}

std::atomic<uint64_t> exchangeCounter{0};

}  // namespace

void setDefaultTrafficObserver(std::shared_ptr<TrafficObserver> observer) {
    std::lock_guard lock(defaultMutex());
    defaultSlot() = std::move(observer);
}

std::shared_ptr<TrafficObserver> defaultTrafficObserver() {
    std::lock_guard lock(defaultMutex());
    return defaultSlot();
}

uint64_t nextExchangeId() {
    // fetch_add returns the old value, so ids start at 1.
    return exchangeCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace nivo::modbus
