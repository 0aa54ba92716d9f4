#pragma once
// Which icon, title and message the command dialog's result view shows, and whether it is a
// success (the dialog's "OK" is green then): the first rule that applies wins. Pure.
#include <QString>

#include "core/commands/command_result.h"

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

// `run` is what the worker recorded; `cancelClicked` whether the user cancelled (or closed the
// dialog) before the view was built.
[[nodiscard]] ResultView chooseResultView(const CommandResult::Fields& run, bool cancelClicked);

// The log line for a command the user cancelled but the station had already taken.
[[nodiscard]] QString acknowledgedBeforeCancelLine(const QString& commandName);

}  // namespace nivo
