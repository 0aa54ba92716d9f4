#include "app/post_gate.h"

#include <QMetaObject>

namespace nivo {

std::shared_ptr<PostGate> PostGate::create(QObject* target) {
    std::shared_ptr<PostGate> gate(new PostGate(target));
    std::weak_ptr<PostGate> weak = gate;
    QObject::connect(target, &QObject::destroyed, [weak] {
        if (auto g = weak.lock()) g->close();
    });
    return gate;
}

void PostGate::post(std::function<void()> fn) {
    // The lock is held across the post on purpose: it keeps the target from being destroyed
    // between the check and the hand-over. Posting only queues an event; it never blocks on the
    // GUI thread. Qt drops queued events of an object that is destroyed later.
    std::lock_guard lock(mutex_);
    if (target_ == nullptr) return;
    QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
}

void PostGate::close() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

}  // namespace nivo
