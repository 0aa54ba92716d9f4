#pragma once
// Which icon, title, message and OK colour the command dialog's result view shows: the first
// rule that applies wins. Pure.
#include <QColor>
#include <QString>

namespace nivo {

inline const QString kTitleSuccess = QStringLiteral("Success");
inline const QString kTitleTimeout = QStringLiteral("Timeout");
inline const QString kTitleCancelled = QStringLiteral("Cancelled");
inline const QString kTitleUnknown = QStringLiteral("Unknown");

inline const QColor kOkSuccessColor{0x2e, 0x7d, 0x32};
inline const QColor kOkSuccessHover{0x1b, 0x5e, 0x20};
inline const QColor kOkOtherColor{0x55, 0x55, 0x55};
inline const QColor kOkOtherHover{0x44, 0x44, 0x44};

struct ResultView {
    QString icon;
    QString title;
    QString message;
    QColor ok_color;
    QColor ok_hover;
};

// What the run ended with, as far as the result view cares.
struct RunEnd {
    bool timeout = false;
    bool cancel_clicked = false;
    // The station acknowledged the command before the cancel could stop it.
    bool acknowledged = false;
    QString popup_title;
    QString popup_msg;
};

[[nodiscard]] ResultView chooseResultView(const RunEnd& end);

// The log line for a command the user cancelled but the station had already taken.
[[nodiscard]] QString acknowledgedBeforeCancelLine(const QString& command_name);

}  // namespace nivo
