#pragma once
// Hands closures to the GUI thread from any thread. Once the target object is gone, posts are
// dropped quietly, so a worker that outlives its window can never run code on a dead widget.
// Thread: post() and close() from any thread; create() on the GUI thread.
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace nivo {

class PostGate : public std::enable_shared_from_this<PostGate> {
public:
    // `target` lives on the GUI thread; closures run there, in the order posted.
    static std::shared_ptr<PostGate> create(QObject* target);

    void post(std::function<void()> fn);
    // Stops delivery: later posts are dropped, pending ones are discarded. Called when the
    // target is destroyed.
    void close();

private:
    class Receiver;
    PostGate() = default;
    void runNext();  // GUI thread

    // The closures wait here, not inside Qt's event queue: the hand-over then happens under a
    // lock that race detectors can see, and a closure is never read before it is complete.
    std::mutex mutex_;
    QObject* receiver_ = nullptr;                // guarded by mutex_; null once closed
    std::deque<std::function<void()>> pending_;  // guarded by mutex_
};

}  // namespace nivo
