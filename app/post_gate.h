#pragma once
// Hands closures to the GUI thread from any thread. Once the target object is gone, posts are
// dropped quietly, so a worker that outlives its window can never run code on a dead widget.
// Thread: post() from any thread; create() on the GUI thread.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace nivo {

class PostGate : public std::enable_shared_from_this<PostGate> {
public:
    // `target` lives on the GUI thread; closures run there, in the order posted.
    static std::shared_ptr<PostGate> create(QObject* target);

    void post(std::function<void()> fn);
    // Stops delivery of later posts; called when the target is destroyed.
    void close();

private:
    explicit PostGate(QObject* target) : target_(target) {}
    std::mutex mutex_;
    QObject* target_;  // guarded by mutex_
};

}  // namespace nivo
