#pragma once
// Monotonic time for every rule that spans seconds or an hour (poll interval, command window,
// normalization wait), behind an interface so tests can move time on.
// Thread: any; implementations must be thread-safe.
#include <chrono>
#include <thread>

namespace nivo {

using Seconds = std::chrono::duration<double>;

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual Seconds now() const = 0;
    virtual void sleepFor(Seconds d) const = 0;
};

class SteadyClock final : public Clock {
public:
    [[nodiscard]] Seconds now() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
    void sleepFor(Seconds d) const override { std::this_thread::sleep_for(d); }
};

}  // namespace nivo
