/*
 * Paints the panel as one borderless rounded rectangle over its whole area; without a frame shape,
 * a layout inside gets that area too.
 */
#include "ui/widgets/panel_frame.h"

#include <QPainter>

namespace nivo {

PanelFrame::PanelFrame(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
}

void PanelFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kPanelColor);
    p.drawRoundedRect(QRectF(rect()), kPanelCornerRadius, kPanelCornerRadius);
}

}  // namespace nivo
