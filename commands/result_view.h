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

[[nodiscard]] ResultView chooseResultView(bool timeout, bool cancel_clicked,
                                          const QString& popup_title, const QString& popup_msg);

}  // namespace nivo
