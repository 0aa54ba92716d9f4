#pragma once
// Tells the GUI thread that a detached command worker has returned, so the done-check can wait
// for it with a bound instead of joining a thread that might never end.
// Thread: signal() on the worker, waitFor()/ended() on any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nivo {

class WorkerEnd {
public:
    void signal() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        cv_.notify_all();
    }

    // True if the worker ended within `limit`.
    [[nodiscard]] bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return ended_; });
    }

    [[nodiscard]] bool ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool ended_ = false;  // guarded by mutex_
};

}  // namespace nivo
