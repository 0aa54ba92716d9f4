/*
 * Draws an irradiance chart into a rectangle of any painter: grid, axis labels, frame, then each
 * curve with its legend entry. Every margin, gap and line width is a multiple of the font's
 * height, so the chart keeps its proportions at any resolution. Chart values become painter
 * positions through one mapping into the plot box, which grid, labels and curves share and so stay
 * aligned.
 */
#include "report/chart_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "report/qt_text.h"

namespace nivo {
namespace {

// In multiples of the font's height: room left of the plot for the irradiance labels, below it
// for the time labels and the legend.
constexpr double kLeftRoomLines = 3.6;
// Holds all that stands below the plot: a gap of 0.3, the legend's drop of 1.5 and its own line of
// 1 make 2.8. Raise this when either of the others grows, or the legend leaves the area.
constexpr double kBottomRoomLines = 2.8;
constexpr double kTopRoomLines = 0.6;
constexpr double kRightRoomLines = 0.8;
constexpr double kLabelGapLines = 0.3;
constexpr double kLegendDropLines = 1.5;  // below the plot, under the time labels
constexpr double kLegendItemLines = 10;
constexpr double kSwatchLines = 1.5;
constexpr double kLineWidthLines = 0.12;
constexpr double kMarkerLines = 0.18;
constexpr double kFrameWidthLines = 0.05;

const QColor kGridColor = qtColor(palette::kChartGrid);
const QColor kFrameColor = qtColor(palette::kChartFrame);
const QColor kLabelColor = qtColor(palette::kChartText);

}  // namespace

void paintIrradianceChart(QPainter& painter, const QRectF& area,
                          const report::IrradianceChart& chart) {
    // Measured for the painter's own device, since a printer's or PDF's resolution differs from
    // the screen's.
    const QFontMetricsF fm(painter.font(), painter.device());
    const double line = fm.height();
    // With a line height of 20 and an area of 600 by 300, the plot starts 72 from the left and 12
    // from the top and measures 512 by 232.
    const ChartBox box{area.left() + kLeftRoomLines * line, area.top() + kTopRoomLines * line,
                       area.width() - (kLeftRoomLines + kRightRoomLines) * line,
                       area.height() - (kTopRoomLines + kBottomRoomLines) * line};
    const QRectF plot(box.left, box.top, box.width, box.height);
    const auto at = [&](double x, double y) {
        const ChartPoint p = toBox(chart.time, chart.irradiance, {x, y}, box);
        return QPointF(p.x, p.y);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kGridColor, kFrameWidthLines * line));
    painter.setBrush(Qt::NoBrush);
    for (double t : chart.irradiance.ticks)
        painter.drawLine(at(chart.time.low, t), at(chart.time.high, t));
    painter.setPen(kLabelColor);
    const double gap = kLabelGapLines * line;
    for (double t : chart.irradiance.ticks) {
        const QPointF p = at(chart.time.low, t);
        // Ends a gap short of the plot's left edge and is centred on its grid line.
        const QRectF label(area.left(), p.y() - line / 2, p.x() - area.left() - gap, line);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, qtText(report::tickText(t)));
    }
    for (double t : chart.time.ticks) {
        const QPointF p = at(t, chart.irradiance.low);
        const QString label = qtText(report::tickText(t)) + QStringLiteral(" s");
        const double w = fm.horizontalAdvance(label);
        painter.drawText(QRectF(p.x() - w / 2, plot.bottom() + gap, w, line), Qt::AlignCenter,
                         label);
    }
    // A save of its own, so that the turn applies to the axis title alone.
    painter.save();
    painter.translate(area.left() + line / 2, plot.center().y());
    painter.rotate(-90);
    // After the turn by -90 degrees the x axis runs up the page, so the rectangle's width is the
    // plot's height.
    painter.drawText(QRectF(-plot.height() / 2, -line / 2, plot.height(), line), Qt::AlignCenter,
                     QString::fromUtf8("W/m\u00B2"));
    painter.restore();
    painter.setPen(QPen(kFrameColor, kFrameWidthLines * line));
    painter.drawRect(plot);

    const double legendY = plot.bottom() + gap + kLegendDropLines * line;
    for (size_t c = 0; c < chart.curves.size(); ++c) {
        const report::ChartCurve& curve = chart.curves[c];
        const QColor color = qtColor(curve.color);
        painter.setPen(QPen(color, kLineWidthLines * line));
        painter.setBrush(color);
        // Each run is a line of its own, and the gap between two runs stays open. A run of a
        // single point shows only its marker.
        for (const auto& run : curve.runs) {
            QPainterPath path;
            for (size_t i = 0; i < run.size(); ++i) {
                const QPointF p = at(run[i].x, run[i].y);
                if (i == 0) {
                    path.moveTo(p);
                } else {
                    path.lineTo(p);
                }
                painter.drawEllipse(p, kMarkerLines * line, kMarkerLines * line);
            }
            // The markers need the brush, but the path must go without it, or Qt would fill the
            // area the curve encloses.
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            painter.setBrush(color);
        }
        // Legend entries stand in one row at a fixed pitch of ten line heights. The swatch is
        // drawn first, while the pen still has the curve's colour.
        const double x = plot.left() + c * kLegendItemLines * line;
        const double y = legendY + line / 2;
        painter.drawLine(QPointF(x, y), QPointF(x + kSwatchLines * line, y));
        painter.setPen(kLabelColor);
        painter.drawText(
            QRectF(x + (kSwatchLines + kLabelGapLines) * line, legendY,
                   (kLegendItemLines - kSwatchLines) * line, line),
            Qt::AlignLeft | Qt::AlignVCenter,
            QString::fromUtf8(curve.name.data(), static_cast<qsizetype>(curve.name.size())));
    }
    painter.restore();
}

}  // namespace nivo
