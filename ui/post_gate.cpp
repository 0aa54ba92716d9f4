#include "ui/post_gate.h"

#include <QCoreApplication>
#include <QEvent>

namespace nivo {
namespace {

QEvent::Type runNextEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

// A child of the target: goes with it, and each of its events runs one pending closure.
// Thread: GUI.
class PostGate::Receiver final : public QObject {
public:
    Receiver(QObject* target, std::weak_ptr<PostGate> gate)
        : QObject(target), gate_(std::move(gate)) {}
    ~Receiver() override {
        if (auto g = gate_.lock()) g->close();
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != runNextEventType()) return QObject::event(e);
        if (auto g = gate_.lock()) g->runNext();
        return true;
    }

private:
    std::weak_ptr<PostGate> gate_;
};

std::shared_ptr<PostGate> PostGate::create(QObject* target) {
    std::shared_ptr<PostGate> gate(new PostGate());
    auto* receiver = new Receiver(target, gate);
    std::lock_guard lock(gate->mutex_);
    gate->receiver_ = receiver;
    return gate;
}

void PostGate::post(std::function<void()> fn) {
    // The lock is held across the post on purpose: it keeps the receiver from being destroyed
    // between the check and the hand-over. Posting only queues an event; it never blocks on the
    // GUI thread. One event per closure keeps them in order and lets a nested event loop (a
    // message box opened by one closure) run the ones behind it, as queued calls would.
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    pending_.push_back(std::move(fn));
    QCoreApplication::postEvent(receiver_, new QEvent(runNextEventType()));
}

void PostGate::runNext() {
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex_);
        if (receiver_ == nullptr || pending_.empty()) return;
        fn = std::move(pending_.front());
        pending_.pop_front();
    }
    fn();
}

void PostGate::close() {
    std::deque<std::function<void()>> dropped;  // destroyed here, outside the lock
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    dropped.swap(pending_);
}

}  // namespace nivo
