#pragma once
// The output log: every log line of the program goes through write().
// Lines may come from any thread; they are appended on the GUI thread in the order written.
// Thread: write() and flush() from any thread; attach() on the GUI thread.
#include <QPointer>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>

#include "core/log.h"

class QPlainTextEdit;
class QThread;

namespace nivo {

class PostGate;

class LogSink final : public Log, public std::enable_shared_from_this<LogSink> {
public:
    // Days of polling at 0.5 s must not fill memory: the box keeps this many newest lines, enough
    // to scroll back through a session and small enough that the box never grows past a few MB.
    static constexpr int kMaxLines = 5000;  // about 40 minutes of polling at 0.5 s

    explicit LogSink(std::shared_ptr<PostGate> gui);

    // Appends one line (the text and a line break) and scrolls to it. Failures are swallowed.
    void write(const QString& text) override;
    void flush() {}

    // From here on lines go into `box`; lines written before wait for it. Once the box is
    // destroyed (the window closed), lines are dropped as they are written.
    void attach(QPlainTextEdit* box);

    // Lines written but not yet in the box.
    [[nodiscard]] size_t pendingLines() const;

private:
    void drain();  // GUI thread

    std::shared_ptr<PostGate> gui_;
    QThread* guiThread_;  // the thread that built the sink; lines are appended there
    mutable std::mutex mutex_;
    std::deque<QString> pending_;   // guarded by mutex_
    bool drainPosted_ = false;      // guarded by mutex_
    bool boxGone_ = false;          // guarded by mutex_
    QPointer<QPlainTextEdit> box_;  // GUI thread only
};

}  // namespace nivo
