#include "connection/dialog_teardown.h"

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace nivo {
namespace {

struct PendingCallback {
    DialogCallbackId id = 0;
    std::shared_ptr<bool> cancelled;  // GUI thread only, like the timer that reads it
};

// Dialog identity -> its callbacks that haven't run. Each change is one step under the mutex;
// a dialog's entry goes away when the dialog does.
class DialogTimerRegistry {
public:
    static DialogTimerRegistry& instance() {
        static DialogTimerRegistry registry;
        return registry;
    }

    // Returns true when this is the dialog's first entry.
    bool record(const QWidget* dialog, PendingCallback cb) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = map_.try_emplace(dialog);
        it->second.push_back(std::move(cb));
        return inserted;
    }

    void forget(const QWidget* dialog, DialogCallbackId id) {
        std::lock_guard lock(mutex_);
        auto it = map_.find(dialog);
        if (it == map_.end()) return;
        std::erase_if(it->second, [id](const PendingCallback& cb) { return cb.id == id; });
    }

    std::vector<PendingCallback> takeAll(const QWidget* dialog) {
        std::lock_guard lock(mutex_);
        auto node = map_.extract(dialog);
        return node.empty() ? std::vector<PendingCallback>{} : std::move(node.mapped());
    }

    int count(const QWidget* dialog) const {
        std::lock_guard lock(mutex_);
        auto it = map_.find(dialog);
        return it == map_.end() ? 0 : static_cast<int>(it->second.size());
    }

    DialogCallbackId nextId() {
        std::lock_guard lock(mutex_);
        return ++lastId_;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<const QWidget*, std::vector<PendingCallback>> map_;
    DialogCallbackId lastId_ = 0;
};

}  // namespace

DialogCallbackId scheduleOnDialog(QWidget* dialog, std::chrono::milliseconds delay,
                                  std::function<void()> fn) {
    DialogTimerRegistry& registry = DialogTimerRegistry::instance();
    const DialogCallbackId id = registry.nextId();
    auto cancelled = std::make_shared<bool>(false);
    if (registry.record(dialog, {id, cancelled})) {
        // A dialog destroyed without safeDestroyDialog leaves no entry behind for a later
        // dialog at the same address to inherit.
        QObject::connect(dialog, &QObject::destroyed, [dialog] {
            for (PendingCallback& cb : DialogTimerRegistry::instance().takeAll(dialog)) {
                *cb.cancelled = true;
            }
        });
    }
    QTimer::singleShot(delay, dialog, [dialog, id, cancelled, fn = std::move(fn)] {
        if (*cancelled) return;
        DialogTimerRegistry::instance().forget(dialog, id);
        fn();
    });
    return id;
}

void cancelDialogCallbacks(QWidget* dialog) {
    for (PendingCallback& cb : DialogTimerRegistry::instance().takeAll(dialog)) {
        *cb.cancelled = true;
    }
}

int pendingDialogCallbacks(const QWidget* dialog) {
    return DialogTimerRegistry::instance().count(dialog);
}

void safeDestroyDialog(QWidget* window) {
    if (window == nullptr) return;
    cancelDialogCallbacks(window);
    QWidget* mouse = QWidget::mouseGrabber();
    if (mouse != nullptr && (mouse == window || window->isAncestorOf(mouse))) mouse->releaseMouse();
    QWidget* keyboard = QWidget::keyboardGrabber();
    if (keyboard != nullptr && (keyboard == window || window->isAncestorOf(keyboard))) {
        keyboard->releaseKeyboard();
    }
    // Hiding ends the window's modality and a running exec() before anything else sees it.
    window->hide();
    delete window;
}

}  // namespace nivo
