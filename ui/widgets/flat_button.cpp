#include "ui/widgets/flat_button.h"

#include <QEnterEvent>
#include <QPainter>

#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kTextPadX = 2;

}  // namespace

FlatButton::FlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAttribute(Qt::WA_Hover, true);
    // Inside a dialog Qt would make the first such button the default one, so Enter in any
    // entry would press it (and start a scan, or cancel a command). Enter presses nothing.
    setAutoDefault(false);
}

QSize FlatButton::sizeHint() const {
    const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
    return {textSize.width() + 2 * kTextPadX, textSize.height()};
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // Hover shows on a disabled button too: one that is only disabled in state (keep updating
    // while polling runs) keeps its colours.
    p.setBrush(underMouse() ? buttonHoverColor(this) : buttonColor(this));
    p.drawRoundedRect(QRectF(rect()), kButtonCornerRadius, kButtonCornerRadius);
    p.setPen(buttonTextColor(this));
    p.setFont(font());
    p.drawText(rect().adjusted(kTextPadX, 0, -kTextPadX, 0), Qt::AlignCenter | Qt::TextShowMnemonic,
               text());
}

void FlatButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    update();
}

void FlatButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}

}  // namespace nivo
