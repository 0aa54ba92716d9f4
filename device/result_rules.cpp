/*
 * Turns the flags and popup text of a finished command into one result view. Time-out is tested
 * before cancel, and cancel before the popup, so a run with both flags set shows as a time-out.
 */
#include "device/result_rules.h"

namespace nivo {
namespace {

const QString kIconTimeout = QString::fromUtf8("\u23F1");
const QString kIconCross = QString::fromUtf8("\u2716");
const QString kIconCheck = QString::fromUtf8("\u2714");

// Success follows from the title alone, so a popup titled kTitleSuccess is what makes the view a
// success.
ResultView make(const QString& icon, const QString& title, const QString& message) {
    return {icon, title, message, title == kTitleSuccess};
}

}  // namespace

ResultView chooseResultView(const RunEnd& end) {
    if (end.timeout) {
        return make(kIconTimeout, kTitleTimeout,
                    QString::fromUtf8("Could not send command \u2013 connection timed out."));
    }
    if (end.cancelClicked) {
        // The user's cancel stands, but a technician must not believe nothing happened when the
        // station has, say, already moved to a new address.
        return make(kIconCross, kTitleCancelled,
                    end.acknowledged ? QStringLiteral("Command was cancelled, but the station had "
                                                      "already acknowledged it: the command is in "
                                                      "effect.")
                                     : QStringLiteral("Command was cancelled."));
    }
    // The message decides, not the title: a popup titled "Success" with an empty message falls
    // through to "Unknown".
    if (!end.popupMsg.isEmpty()) {
        return make(end.popupTitle == kTitleSuccess ? kIconCheck : kIconCross, end.popupTitle,
                    end.popupMsg);
    }
    return make(kIconCross, kTitleUnknown, QStringLiteral("No response received."));
}

QString acknowledgedBeforeCancelLine(const QString& commandName) {
    return QStringLiteral("%1 acknowledged by the station before the cancel").arg(commandName);
}

}  // namespace nivo
