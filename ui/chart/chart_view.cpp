/*
 * Keeps one layout in step with the data and the widget's size, and paints from it. New data and
 * resizes rebuild it; painting and mouse moves only read it, so a moving cross-hair costs a
 * repaint but no new layout. A mouse move turns the pointer's x into a time for pointedAt() and
 * keeps that x for the next paint, which draws the line over the chart.
 */
#include "ui/chart/chart_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/chart/chart_paint.h"

namespace nivo {
namespace {

constexpr QSize kPreferredSize{640, 400};
constexpr int kCrossHairWidth = 1;

}  // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt then does not clear the background before a paint, which relies on paintChart() filling
    // the whole area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    layOut();
}

QSize ChartView::sizeHint() const {
    return kPreferredSize;
}

void ChartView::setData(ChartData data) {
    data_ = std::move(data);
    layOut();
    update();
}

void ChartView::showCrossHair(const QColor& color) {
    crossHairColor_ = color;
    // Without tracking, Qt sends move events only while a mouse button is held.
    setMouseTracking(true);
}

void ChartView::layOut() {
    layout_ = layoutChart(data_, QSizeF(size()), QFontMetricsF(font()));
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSizeF before = layout_.plot.size();
    layOut();
    if (layout_.plot.size() != before) emit plotResized();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintChart(painter, data_, layout_);
    if (crossHairColor_ && crossHairX_) {
        painter.setPen(QPen(*crossHairColor_, kCrossHairWidth, Qt::DashLine));
        painter.drawLine(QPointF(*crossHairX_, layout_.plot.top()),
                         QPointF(*crossHairX_, layout_.plot.bottom()));
    }
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!crossHairColor_) return;
    const QPointF at = event->position();
    const std::optional<double> msecs = timeAtPixel(layout_, at.x());
    // timeAtPixel() looks at x alone; the second test also rules out the margins above and below
    // the plot.
    if (!msecs || !layout_.plot.contains(at)) {
        crossHairX_.reset();
        update();
        emit pointedOutside();
        return;
    }
    crossHairX_ = at.x();
    update();
    emit pointedAt(*msecs);
}

void ChartView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    crossHairX_.reset();
    update();
}

}  // namespace nivo
