/*
 * Turns the recorded fields and the user's cancel into one view by testing them in a fixed order:
 * time-out, cancel, the worker's own texts, then a fallback.
 */
#include "core/commands/result_rules.h"

namespace nivo {
namespace {

const QString kIconTimeout = QString::fromUtf8("\u23F1");
const QString kIconCross = QString::fromUtf8("\u2716");
const QString kIconCheck = QString::fromUtf8("\u2714");

ResultView make(const QString& icon, const QString& title, const QString& message) {
    // The title alone decides success, so a worker's popup counts as one only when its title is
    // exactly "Success".
    return {icon, title, message, title == kTitleSuccess};
}

}  // namespace

ResultView chooseResultView(const CommandResult::Fields& run, bool cancelClicked) {
    // Tested before the cancel, so a run whose window ran out shows the time-out even if the user
    // cancelled as well.
    if (run.timeout) {
        return make(kIconTimeout, kTitleTimeout,
                    QString::fromUtf8("Could not send command \u2013 connection timed out."));
    }
    if (cancelClicked) {
        // The user's cancel stands, but a technician must not believe nothing happened when the
        // station has, say, already moved to a new address.
        return make(kIconCross, kTitleCancelled,
                    run.acknowledged ? QStringLiteral("Command was cancelled, but the station had "
                                                      "already acknowledged it: the command is in "
                                                      "effect.")
                                     : QStringLiteral("Command was cancelled."));
    }
    if (!run.popupMsg.isEmpty()) {
        return make(run.popupTitle == kTitleSuccess ? kIconCheck : kIconCross, run.popupTitle,
                    run.popupMsg);
    }
    // Reached, for example, when auto-normalization was acknowledged but register 46 gave no
    // usable answer in time, which leaves the texts empty.
    return make(kIconCross, kTitleUnknown, QStringLiteral("No response received."));
}

QString acknowledgedBeforeCancelLine(const QString& commandName) {
    return QStringLiteral("%1 acknowledged by the station before the cancel").arg(commandName);
}

}  // namespace nivo
