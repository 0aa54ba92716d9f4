#pragma once
// The result record of one command run: written by the worker, read by the GUI
// thread's done-check. Every field sits behind one mutex, so a reader that sees `done` also sees
// the title and message written before it.
// Thread: any.
#include <QString>
#include <mutex>

namespace nivo {

class CommandResult {
public:
    struct Fields {
        bool done = false;
        bool timeout = false;
        // The station acknowledged the command itself (for manual normalization: the value),
        // so it is in effect whatever the user pressed meanwhile.
        bool acknowledged = false;
        QString popupTitle;
        QString popupMsg;
    };

    // Worker side: the texts for the result view, set before finish().
    void setPopup(const QString& title, const QString& msg);
    // Worker side: the station acknowledged the command.
    void markAcknowledged();
    // The worker has finished (success, failure or cancel).
    void finish();
    // The time window ran out: unless done is already set, sets timeout and then done.
    void finishTimedOut();

    [[nodiscard]] bool done() const;
    [[nodiscard]] Fields snapshot() const;

private:
    mutable std::mutex mutex_;
    Fields fields_;  // guarded by mutex_
};

}  // namespace nivo
