#include "report/chart_widget.h"

#include <QPainter>

#include "report/chart_painter.h"

namespace nivo {
namespace {

constexpr int kChartHeight = 200;

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportChart"));
    setFixedHeight(kChartHeight);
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
