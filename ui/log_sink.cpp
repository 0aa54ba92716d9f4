#include "ui/log_sink.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>

#include "ui/post_gate.h"

namespace nivo {

LogSink::LogSink(std::shared_ptr<PostGate> gui)
    : gui_(std::move(gui)), guiThread_(QThread::currentThread()) {}

void LogSink::write(const QString& text) {
    // A worker may still log while the program shuts down, so this never asks the application
    // object, which may be gone by then.
    const bool onGuiThread = QThread::currentThread() == guiThread_;
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        if (boxGone_) return;  // nobody will ever read it
        pending_.push_back(text);
        if (!onGuiThread && !drainPosted_) {
            drainPosted_ = true;
            post = true;
        }
    }
    // On the GUI thread the line shows at once, after any line a worker queued before it.
    if (onGuiThread) {
        drain();
    } else if (post) {
        gui_->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->drain();
        });
    }
}

void LogSink::attach(QPlainTextEdit* box) {
    box_ = box;
    // Direct: the box goes on the GUI thread, and later writes must see it gone at once.
    QObject::connect(box, &QObject::destroyed, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        self->boxGone_ = true;
        self->pending_.clear();
    });
    box->setReadOnly(true);
    box->setMaximumBlockCount(kMaxLines);
    drain();
}

size_t LogSink::pendingLines() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void LogSink::drain() {
    std::deque<QString> lines;
    {
        std::lock_guard lock(mutex_);
        drainPosted_ = false;
        if (!box_) return;
        lines.swap(pending_);
    }
    QPlainTextEdit* box = box_.data();
    for (const QString& line : lines)
        box->appendPlainText(line);
    if (!lines.empty()) {
        box->moveCursor(QTextCursor::End);
        box->ensureCursorVisible();
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    }
}

}  // namespace nivo
