#include "report/chart_widget.h"

#include <QPainter>

#include "report/chart_painter.h"

namespace nivo {
namespace {

// The chart shares its height with the report above it (a splitter between them): it opens
// small enough to leave the report the room, and is never squeezed past reading.
constexpr int kChartHeight = 170;
constexpr int kChartMinHeight = 110;

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportChart"));
    setMinimumHeight(kChartMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ChartWidget::sizeHint() const {
    return {QWidget::sizeHint().width(), kChartHeight};
}

void ChartWidget::setChart(std::optional<report::IrradianceChart> chart) {
    chart_ = std::move(chart);
    update();
}

void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!chart_) return;
    painter.setFont(font());
    paintIrradianceChart(painter, QRectF(rect()), *chart_);
}

}  // namespace nivo
