/*
 * Paints a finished layout back to front: white ground, grid, axis labels and legend, then curves,
 * markers and mark groups clipped to the plot, and the frame last. No place is computed here
 * beyond centres and halves of the layout's boxes. Series and mark groups are matched to the
 * layout by index, so the data passed in must be the data the layout was made from. The helpers
 * change pen and brush freely, so each step sets what it needs, and paintChart() gives the
 * caller's painter state back at the end.
 */
#include "ui/chart/chart_paint.h"

#include <QPainter>
#include <algorithm>

#include "core/palette.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr double kFrameWidth = 1;
constexpr double kGridWidth = 1;
constexpr double kQuarterTurn = 90;
// Must be at least 2: pieces advance by one less than this, and a step of 0 would never end the
// loop in paintRun().
constexpr qsizetype kPiecePoints = 8;

void paintMarker(QPainter& painter, const QPointF& at, ChartMarker marker, double size,
                 const QColor& color) {
    painter.setPen(QPen(color, 1));
    // A hollow marker is filled with white rather than left open, so the curve does not show
    // through it.
    painter.setBrush(marker == ChartMarker::Hollow ? QBrush(Qt::white) : QBrush(color));
    painter.drawEllipse(at, size / 2, size / 2);
}

// A wide pen strokes a polyline as one outline, at a cost that grows much faster than its
// points (over 4 s for a curve of 3000 points zigzagging across the plot): drawn in short pieces,
// each overlapping the next by a point, the cost stays in step with the points and the joins stay.
void paintRun(QPainter& painter, const QPolygonF& run) {
    // A single point has no segment and the loop below would skip it; it is drawn as a dot as wide
    // as the pen.
    if (run.size() == 1) {
        painter.drawPoint(run.front());
        return;
    }
    // With 10 points the pieces are 0 to 7 and 7 to 9. With 15 they are 0 to 7 and 7 to 14, and
    // the loop stops there because point 14 alone has no segment left. An empty run draws nothing.
    for (qsizetype from = 0; from + 1 < run.size(); from += kPiecePoints - 1) {
        const qsizetype count = std::min<qsizetype>(kPiecePoints, run.size() - from);
        painter.drawPolyline(run.constData() + from, static_cast<int>(count));
    }
}

void paintAxisLabels(QPainter& painter, const ChartLayout& l) {
    for (const ChartLaidAxis* axis : {&l.time, &l.left, l.right ? &*l.right : nullptr}) {
        if (axis == nullptr) continue;
        for (const ChartTick& t : axis->ticks)
            painter.drawText(t.labelBox, Qt::AlignCenter, t.label);
    }
    // Keeps the bold font to the titles: the legend is drawn next with the same painter.
    painter.save();
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(l.timeTitle, Qt::AlignCenter, l.time.title);
    // The value axes' titles run along them, read from below on the left and from above on the
    // right.
    const auto upright = [&](const QRectF& r, const QString& title, double turn) {
        painter.save();
        painter.translate(r.center());
        painter.rotate(turn);
        // Centred on the origin with width and height swapped, so that the turn lays it back over
        // the title's box: a box 20 wide and 200 high is written in one 200 wide and 20 high.
        painter.drawText(QRectF(-r.height() / 2, -r.width() / 2, r.height(), r.width()),
                         Qt::AlignCenter, title);
        painter.restore();
    };
    upright(l.leftTitle, l.left.title, -kQuarterTurn);
    if (l.right) upright(l.rightTitle, l.right->title, kQuarterTurn);
    painter.restore();
}

void paintLegend(QPainter& painter, const ChartLayout& l, const QColor& text) {
    for (const ChartLegendEntry& e : l.legend) {
        const QPointF middle = e.swatch.center();
        // The test is needed because Qt draws a pen of width 0 as a one-pixel line, not as
        // nothing.
        if (e.lineWidth > 0) {
            painter.setPen(QPen(e.color, e.lineWidth, e.style));
            painter.drawLine(QPointF(e.swatch.left(), middle.y()),
                             QPointF(e.swatch.right(), middle.y()));
        }
        if (e.marker != ChartMarker::None)
            paintMarker(painter, middle, e.marker, e.markerSize, e.color);
        // Set again for each entry, since the swatch before it leaves its own colour in the pen.
        painter.setPen(text);
        painter.drawText(e.text, Qt::AlignLeft | Qt::AlignVCenter, e.name);
    }
}

}  // namespace

void paintChart(QPainter& painter, const ChartData& data, const ChartLayout& l) {
    const QColor grid = paletteColor(palette::kChartGrid);
    const QColor frame = paletteColor(palette::kChartFrame);
    const QColor text = paletteColor(palette::kChartText);
    painter.save();
    painter.fillRect(l.area, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, data.antialiased);

    painter.setPen(QPen(grid, kGridWidth));
    for (const ChartTick& t : l.left.ticks)
        painter.drawLine(QPointF(l.plot.left(), t.pixel), QPointF(l.plot.right(), t.pixel));
    for (const ChartTick& t : l.time.ticks)
        painter.drawLine(QPointF(t.pixel, l.plot.top()), QPointF(t.pixel, l.plot.bottom()));
    painter.setPen(text);
    paintAxisLabels(painter, l);
    paintLegend(painter, l, text);

    // The clip lasts only until the matching restore. The frame's pen is centred on the plot's
    // edge, so under the clip its outer half would be cut off.
    painter.save();
    painter.setClipRect(l.plot);
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        const ChartSeries& s = data.series[i];
        // This pen serves all runs of the series, so they are drawn before its markers, which
        // replace it.
        painter.setPen(QPen(s.color, s.lineWidth));
        painter.setBrush(Qt::NoBrush);
        for (const QPolygonF& run : l.lines[i])
            paintRun(painter, run);
        for (const QPointF& at : l.markers[i])
            paintMarker(painter, at, s.marker, s.markerSize, s.color);
    }
    for (std::size_t i = 0; i < data.marks.size(); ++i) {
        const ChartMarks& m = data.marks[i];
        for (const double x : l.marks[i]) {
            if (m.shape == ChartMarkShape::Dot) {
                paintMarker(painter, QPointF(x, l.dotY), ChartMarker::Filled, m.size, m.color);
            } else {
                painter.setPen(QPen(m.color, m.size, m.style));
                painter.drawLine(QPointF(x, l.plot.top()), QPointF(x, l.plot.bottom()));
            }
        }
    }
    painter.restore();

    painter.setPen(QPen(frame, kFrameWidth));
    // A marker in the legend leaves its brush set, and the restore above returns to that state;
    // without this the frame would be filled over the curves.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(l.plot);
    painter.restore();
}

}  // namespace nivo
