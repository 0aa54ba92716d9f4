#include "ui/chart/chart_layout.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/chart/chart_ticks.h"

namespace nivo {
namespace {

// In multiples of the font's height.
constexpr double kPadLines = 0.6;            // around the whole chart
constexpr double kLabelGapLines = 0.3;       // between a tick label and the plot or its title
constexpr double kValueTickRoomLines = 3.0;  // up a value axis, per tick
// The time labels' top below the plot: past the lowest value label, which stands half below.
constexpr double kTimeLabelDropLines = 0.6;
constexpr double kTimeTickGapLines = 3.5;  // along the time axis, between two labels
constexpr double kLegendGapLines = 0.6;    // between the time axis' title and the legend
constexpr double kLegendRowLines = 1.3;
constexpr double kLegendSpacingLines = 1.5;  // between two entries of a row
constexpr double kSwatchLines = 1.6;
// Dot marks sit this share of the plot's height above its bottom, below the curves.
constexpr double kDotHeightShare = 0.02;
constexpr double kLeastPlotPixels = 1;

// A clock time's label, for the room one needs at the plot's right end.
const QString kClockSample = QStringLiteral("00:00:00");

constexpr int64_t kMsecsPerSecond = 1000;
constexpr int64_t kMsecsPerMinute = 60 * kMsecsPerSecond;
constexpr int64_t kMsecsPerDay = 24 * 60 * kMsecsPerMinute;

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
};

Range rangeOf(const ChartData& data, ChartSide side) {
    Range r;
    for (const ChartSeries& s : data.series) {
        if (s.side != side) continue;
        for (const auto& run : s.runs) {
            for (const ChartPoint& p : run) {
                if (std::isnan(p.y)) continue;
                r.low = std::min(r.low, p.y);
                r.high = std::max(r.high, p.y);
            }
        }
    }
    return r;
}

// The axis' round scale for the height the plot has; labels without a pixel yet.
ChartLaidAxis valueAxis(const ChartValueAxis& axis, Range values, double plotHeight, double line) {
    const int maxTicks = static_cast<int>(plotHeight / (kValueTickRoomLines * line));
    // With nothing drawn, the axis' own range as it is: no margin around values that are not.
    const ValueScale scale = values.low <= values.high
                                 ? valueScale(values.low, values.high, maxTicks)
                                 : roundScale(axis.emptyLow, axis.emptyHigh, maxTicks);
    const int decimals = std::max(scale.decimals, axis.leastDecimals);
    ChartLaidAxis out;
    out.title = axis.title;
    out.step = scale.step;
    out.range.low = scale.low;
    out.range.high = scale.high;
    const long long first = std::llround(scale.low / scale.step);
    const long long count = std::llround((scale.high - scale.low) / scale.step);
    for (long long i = 0; i <= count; ++i) {
        // A multiple of the step, so 3 × 0.1 is 0.3 and zero is never "-0.0".
        const double at = static_cast<double>(first + i) * scale.step;
        out.range.ticks.push_back(at);
        out.ticks.push_back({at, 0, QString::number(at, 'f', decimals), {}});
    }
    return out;
}

double widestLabel(const ChartLaidAxis& axis, const QFontMetricsF& font) {
    double widest = 0;
    for (const ChartTick& t : axis.ticks)
        widest = std::max(widest, font.horizontalAdvance(t.label));
    return widest;
}

QString timeFormat(const ChartTimeAxis& axis, int64_t step) {
    if (axis.labels == ChartTimeLabels::Dates) return QStringLiteral("MMM d");
    QString format = step < kMsecsPerMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    if (axis.toMsecs - axis.fromMsecs > kMsecsPerDay) format.prepend(QStringLiteral("MM-dd "));
    return format;
}

std::vector<ChartTick> timeLabels(const ChartTimeAxis& axis, const TimeTicks& ticks) {
    const QString format = timeFormat(axis, ticks.stepMsecs);
    std::vector<ChartTick> out;
    for (const int64_t at : ticks.at) {
        out.push_back(
            {static_cast<double>(at), 0, QDateTime::fromMSecsSinceEpoch(at).toString(format), {}});
    }
    return out;
}

// Round ticks, as many as their labels have room for along `plotWidth`.
ChartLaidAxis timeAxis(const ChartTimeAxis& axis, double plotWidth, const QFontMetricsF& font) {
    const int64_t from = axis.fromMsecs;
    const int64_t to = std::max(axis.toMsecs, from + 1);
    const int64_t offset =
        static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc()) *
        kMsecsPerSecond;
    const int64_t leastStep = axis.labels == ChartTimeLabels::Dates ? kMsecsPerDay : 0;
    const double gap = kTimeTickGapLines * font.height();
    const double msecsPerPixel = static_cast<double>(to - from) / plotWidth;
    ChartLaidAxis out;
    out.title = axis.title;
    out.range.low = static_cast<double>(from);
    out.range.high = static_cast<double>(to);
    // A guess from the first label's width, then fewer ticks until the widest label fits.
    const QString sample = QDateTime::fromMSecsSinceEpoch(from).toString(
        timeFormat(axis, axis.labels == ChartTimeLabels::Dates ? kMsecsPerDay : 0));
    int maxTicks =
        std::max(1, static_cast<int>(plotWidth / (font.horizontalAdvance(sample) + gap)));
    for (;; --maxTicks) {
        const TimeTicks ticks = timeTicks(from, to, maxTicks, offset, leastStep);
        out.step = static_cast<double>(ticks.stepMsecs);
        out.ticks = timeLabels(axis, ticks);
        double widest = 0;
        for (const ChartTick& t : out.ticks)
            widest = std::max(widest, font.horizontalAdvance(t.label));
        if (maxTicks == 1 || out.step / msecsPerPixel >= widest + gap) break;
    }
    for (const ChartTick& t : out.ticks)
        out.range.ticks.push_back(t.at);
    return out;
}

ChartLegendEntry seriesEntry(const ChartSeries& s) {
    ChartLegendEntry e;
    e.name = s.name;
    e.color = s.color;
    e.lineWidth = s.lineWidth;
    e.marker = s.marker;
    e.markerSize = s.markerSize;
    return e;
}

ChartLegendEntry marksEntry(const ChartMarks& m) {
    ChartLegendEntry e;
    e.name = m.name;
    e.color = m.color;
    if (m.shape == ChartMarkShape::Dot) {
        e.marker = ChartMarker::Filled;
        e.markerSize = m.size;
    } else {
        e.lineWidth = m.size;
        e.style = m.style;
    }
    return e;
}

// The entries in rows that fit `width`, each row centred; returns the rows' count.
int placeLegend(std::vector<ChartLegendEntry>& legend, const QRectF& area, double top,
                const QFontMetricsF& font) {
    const double line = font.height();
    const double swatch = kSwatchLines * line;
    const double gap = kLabelGapLines * line;
    const double spacing = kLegendSpacingLines * line;
    std::vector<std::vector<ChartLegendEntry*>> rows(1);
    std::vector<double> widths(1, 0.0);
    for (ChartLegendEntry& e : legend) {
        const double w = swatch + gap + font.horizontalAdvance(e.name);
        const double needed = widths.back() == 0 ? w : widths.back() + spacing + w;
        if (needed > area.width() && !rows.back().empty()) {
            rows.emplace_back();
            widths.push_back(w);
        } else {
            widths.back() = needed;
        }
        rows.back().push_back(&e);
        e.text.setWidth(w - swatch - gap);
    }
    if (legend.empty()) return 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double x = area.left() + (area.width() - widths[r]) / 2;
        const double y = top + static_cast<double>(r) * kLegendRowLines * line;
        for (ChartLegendEntry* e : rows[r]) {
            e->swatch = QRectF(x, y, swatch, line);
            e->text = QRectF(x + swatch + gap, y, e->text.width(), line);
            x = e->text.right() + spacing;
        }
    }
    return static_cast<int>(rows.size());
}

ChartBox boxOf(const QRectF& r) {
    return {r.left(), r.top(), r.width(), r.height()};
}

}  // namespace

ChartLayout layoutChart(const ChartData& data, const QSizeF& size, const QFontMetricsF& font) {
    ChartLayout out;
    const double line = font.height();
    const double pad = kPadLines * line;
    const double gap = kLabelGapLines * line;
    out.lineHeight = line;
    out.area = QRectF(QPointF(0, 0), size);
    // The top tick's label stands half above the plot.
    const QRectF inner = out.area.adjusted(pad, pad + line / 2, -pad, -pad);

    for (const ChartSeries& s : data.series)
        if (!s.name.isEmpty()) out.legend.push_back(seriesEntry(s));
    for (const ChartMarks& m : data.marks)
        if (!m.name.isEmpty()) out.legend.push_back(marksEntry(m));
    // Rows first, with a dry run at the top, for the height they take below the plot.
    const int rows = placeLegend(out.legend, inner, 0, font);
    const double legendHeight = rows * kLegendRowLines * line;
    const double legendTop = inner.bottom() - legendHeight;
    (void)placeLegend(out.legend, inner, legendTop, font);

    // Below the plot: the time labels, the time axis' title, the legend.
    const double plotTop = inner.top();
    const double plotBottom =
        std::max(plotTop + kLeastPlotPixels, legendTop - (rows > 0 ? kLegendGapLines * line : 0) -
                                                 kTimeLabelDropLines * line - 2 * line - gap);
    const double plotHeight = plotBottom - plotTop;
    out.left = valueAxis(data.left, rangeOf(data, ChartSide::Left), plotHeight, line);
    if (data.right) {
        out.right = valueAxis(*data.right, rangeOf(data, ChartSide::Right), plotHeight, line);
    }

    // Beside the plot: each value axis' title and labels; a time label at the plot's right
    // end needs half its width there.
    const double plotLeft = inner.left() + line + gap + widestLabel(out.left, font) + gap;
    const double rightRoom = out.right ? gap + widestLabel(*out.right, font) + gap + line
                                       : font.horizontalAdvance(kClockSample) / 2;
    const double plotRight = std::max(plotLeft + kLeastPlotPixels, inner.right() - rightRoom);
    out.plot = QRectF(QPointF(plotLeft, plotTop), QPointF(plotRight, plotBottom));
    out.time = timeAxis(data.time, out.plot.width(), font);

    const ChartBox box = boxOf(out.plot);
    const auto place = [&](const ChartAxis& values, ChartPoint p) {
        const ChartPoint at = toBox(out.time.range, values, p, box);
        return QPointF(at.x, at.y);
    };
    for (ChartTick& t : out.time.ticks) {
        t.pixel = place(out.left.range, {t.at, out.left.range.low}).x();
        // Centred on its tick, but never cut off at the chart's edge.
        const double w = font.horizontalAdvance(t.label);
        const double left = std::clamp(t.pixel - w / 2, out.area.left(), out.area.right() - w);
        t.labelBox = QRectF(left, out.plot.bottom() + kTimeLabelDropLines * line, w, line);
    }
    for (ChartTick& t : out.left.ticks) {
        t.pixel = place(out.left.range, {out.time.range.low, t.at}).y();
        const double w = font.horizontalAdvance(t.label);
        t.labelBox = QRectF(out.plot.left() - gap - w, t.pixel - line / 2, w, line);
    }
    if (out.right) {
        for (ChartTick& t : out.right->ticks) {
            t.pixel = place(out.right->range, {out.time.range.low, t.at}).y();
            const double w = font.horizontalAdvance(t.label);
            t.labelBox = QRectF(out.plot.right() + gap, t.pixel - line / 2, w, line);
        }
    }

    for (const ChartSeries& s : data.series) {
        const ChartAxis& values =
            s.side == ChartSide::Right && out.right ? out.right->range : out.left.range;
        auto& lines = out.lines.emplace_back();
        auto& markers = out.markers.emplace_back();
        for (const auto& run : s.runs) {
            QPolygonF polygon;
            for (const ChartPoint& p : run) {
                if (std::isnan(p.y)) continue;
                const QPointF at = place(values, p);
                if (s.lineWidth > 0) polygon.append(at);
                if (s.marker != ChartMarker::None) markers.push_back(at);
            }
            if (!polygon.isEmpty()) lines.push_back(std::move(polygon));
        }
    }
    for (const ChartMarks& m : data.marks) {
        auto& xs = out.marks.emplace_back();
        for (const int64_t at : m.atMsecs) {
            if (at < data.time.fromMsecs || at > data.time.toMsecs) continue;
            xs.push_back(place(out.left.range, {static_cast<double>(at), 0}).x());
        }
    }
    out.dotY = out.plot.bottom() - kDotHeightShare * out.plot.height();

    out.timeTitle =
        QRectF(out.plot.left(), out.plot.bottom() + kTimeLabelDropLines * line + line + gap,
               out.plot.width(), line);
    out.leftTitle = QRectF(inner.left(), out.plot.top(), line, out.plot.height());
    if (out.right)
        out.rightTitle = QRectF(inner.right() - line, out.plot.top(), line, out.plot.height());
    return out;
}

std::optional<double> timeAtPixel(const ChartLayout& layout, double x) {
    const QRectF& plot = layout.plot;
    if (plot.width() <= 0 || x < plot.left() || x > plot.right()) return std::nullopt;
    const double share = (x - plot.left()) / plot.width();
    return layout.time.range.low + share * (layout.time.range.high - layout.time.range.low);
}

}  // namespace nivo
