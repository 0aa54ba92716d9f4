#pragma once
// A one-way flag that threads can wait on: once set it stays set, and setting it wakes every
// waiter at once. The cancel signal of a run and the end marker of a worker are both latches.
// Thread: any.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nivo {

class Latch {
public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }
    [[nodiscard]] bool isSet() const {
        std::lock_guard lock(mutex_);
        return set_;
    }
    // Waits until the latch is set or `limit` has passed; true when it is set.
    template <class Rep, class Period>
    [[nodiscard]] bool waitFor(std::chrono::duration<Rep, Period> limit) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;  // guarded by mutex_
};

}  // namespace nivo
