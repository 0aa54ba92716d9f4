/*
 * Turns the end of a command run into what the result view shows; every branch goes through make,
 * which derives the OK colours from the title alone.
 */
#include "commands/result_view.h"

namespace nivo {
namespace {

const QString kIconTimeout = QString::fromUtf8("\u23F1");
const QString kIconCross = QString::fromUtf8("\u2716");
const QString kIconCheck = QString::fromUtf8("\u2714");

ResultView make(const QString& icon, const QString& title, const QString& message) {
    const bool success = title == kTitleSuccess;
    return {icon, title, message, success ? kOkSuccessColor : kOkOtherColor,
            success ? kOkSuccessHover : kOkOtherHover};
}

}  // namespace

// The order decides: a timeout hides a cancel, and a cancel hides any popup text. An empty message
// counts as no response even if a popup title came with it.
ResultView chooseResultView(bool timeout, bool cancel_clicked, const QString& popup_title,
                            const QString& popup_msg) {
    if (timeout) {
        return make(kIconTimeout, kTitleTimeout,
                    QString::fromUtf8("Could not send command \u2013 connection timed out."));
    }
    if (cancel_clicked) {
        return make(kIconCross, kTitleCancelled, QStringLiteral("Command was cancelled."));
    }
    if (!popup_msg.isEmpty()) {
        return make(popup_title == kTitleSuccess ? kIconCheck : kIconCross, popup_title, popup_msg);
    }
    return make(kIconCross, kTitleUnknown, QStringLiteral("No response received."));
}

}  // namespace nivo
