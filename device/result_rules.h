#pragma once
// Which icon, title and message the command dialog's result view shows, and whether it is a
// success (the dialog's "OK" is green then): the first rule that applies wins. Pure.
#include <QString>

namespace nivo {

inline const QString kTitleSuccess = QStringLiteral("Success");
inline const QString kTitleTimeout = QStringLiteral("Timeout");
inline const QString kTitleCancelled = QStringLiteral("Cancelled");
inline const QString kTitleUnknown = QStringLiteral("Unknown");

struct ResultView {
    QString icon;
    QString title;
    QString message;
    bool success = false;
};

// What the run ended with, as far as the result view cares.
struct RunEnd {
    bool timeout = false;
    bool cancelClicked = false;
    // The station acknowledged the command before the cancel could stop it.
    bool acknowledged = false;
    QString popupTitle;
    QString popupMsg;
};

[[nodiscard]] ResultView chooseResultView(const RunEnd& end);

// The log line for a command the user cancelled but the station had already taken.
[[nodiscard]] QString acknowledgedBeforeCancelLine(const QString& commandName);

}  // namespace nivo
