/*
 * Turns a soiling analysis into chart data and shows it. Each day with a ratio becomes a point in
 * one of two series, each fitted interval a two-point line, and each cleaning a vertical mark. All
 * of them get their x position from the same day-to-milliseconds conversion, so points, lines and
 * marks line up. The result also carries counts of what was drawn, which the widget keeps after
 * handing the chart itself to its base class.
 */
#include "soiling/soiling_chart.h"

#include <QDateTime>
#include <utility>

#include "core/palette.h"
#include "core/soiling/analysis.h"
#include "core/soiling/civil_day.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

using soiling::kMsPerDay;
using soiling::kMsPerSecond;

constexpr int64_t kHalfDayMs = kMsPerDay / 2;
constexpr int kRatioDecimals = 3;
constexpr double kEmptyLow = 0.9;  // the ratio axis with nothing to show
constexpr double kEmptyHigh = 1.0;
constexpr double kPointSize = 8.0;
constexpr double kInvalidPointSize = 6.0;
constexpr double kFitWidth = 2;
constexpr double kCleaningWidth = 1;

// A day's point sits at its noon in the offset its rows were written with.
int64_t dayX(int32_t day, int32_t offsetSeconds) {
    // With an offset of 3600 s, day 1 gives 86400000 + 43200000 - 3600000 = 126000000 ms, which is
    // 11:00 UTC and noon local time.
    return int64_t{day} * kMsPerDay + kHalfDayMs - int64_t{offsetSeconds} * kMsPerSecond;
}

// Takes the offset of the first read day at or after `day`, else of the last one, so a day without
// rows still gets a position. With days 10 and 12 read, 11 and 13 both use the offset of 12. This
// relies on the days being in ascending order.
int32_t offsetOn(const soiling::Analysis& a, int32_t day) {
    for (const soiling::DayValue& d : a.read.days) {
        if (d.day >= day) return d.offsetSeconds;
    }
    return a.read.days.empty() ? 0 : a.read.days.back().offsetSeconds;
}

ChartSeries daySeries(const QString& name, const QColor& color, ChartMarker marker, double size) {
    ChartSeries s;
    s.name = name;
    s.color = color;
    s.marker = marker;
    s.markerSize = size;
    // The run exists from the start because points are later added through runs.front(), which
    // needs one.
    s.runs.emplace_back();
    return s;
}

}  // namespace

SoilingChartData soilingChartData(const soiling::Analysis* a, int64_t nowMsecs) {
    SoilingChartData out;
    ChartData& c = out.chart;
    c.time.title = QStringLiteral("Day");
    c.time.labels = ChartTimeLabels::Dates;
    c.left = {QStringLiteral("Daily soiling ratio"), kRatioDecimals, kEmptyLow, kEmptyHigh};
    // The order of these two series matters: the loop over the days picks them by index, 0 for
    // valid and 1 for invalid.
    c.series.push_back(daySeries(QStringLiteral("Valid day"), paletteColor(palette::kGoGreen),
                                 ChartMarker::Filled, kPointSize));
    c.series.push_back(daySeries(QStringLiteral("Too few samples"),
                                 paletteColor(palette::kChartFrame), ChartMarker::Hollow,
                                 kInvalidPointSize));
    // Without days the axis spans the 24 hours up to now, and both series stay in place with no
    // points.
    if (a == nullptr || a->read.days.empty()) {
        c.time.fromMsecs = nowMsecs - kMsPerDay;
        c.time.toMsecs = nowMsecs;
        return out;
    }
    for (const soiling::DayValue& d : a->read.days) {
        if (!d.soilingRatio) continue;
        const ChartPoint p{static_cast<double>(dayX(d.day, d.offsetSeconds)), *d.soilingRatio};
        c.series[d.valid ? 0 : 1].runs.front().push_back(p);
        ++(d.valid ? out.validPoints : out.invalidPoints);
    }
    // One legend entry per kind, however many lines or marks it draws.
    ChartSeries fits;
    fits.name = QStringLiteral("Fitted soiling rate");
    fits.color = paletteColor(palette::kCleanCurve);
    fits.lineWidth = kFitWidth;
    for (const soiling::SoilingInterval& i : a->intervals) {
        if (!i.fitted) continue;
        fits.runs.push_back(
            {{static_cast<double>(dayX(i.start, offsetOn(*a, i.start))), i.ratioAtStart},
             {static_cast<double>(dayX(i.end, offsetOn(*a, i.end))), i.ratioAtEnd}});
    }
    out.fittedLines = static_cast<int>(fits.runs.size());
    if (!fits.runs.empty()) c.series.push_back(std::move(fits));
    ChartMarks cleanings{QStringLiteral("Cleaning"),
                         paletteColor(palette::kSoiledCurve),
                         ChartMarkShape::Line,
                         Qt::DashLine,
                         kCleaningWidth,
                         {}};
    // Taking half a day off moves the mark from noon to local midnight, where the cleaning day
    // begins.
    for (const soiling::Cleaning& cl : a->cleanings.cleanings)
        cleanings.atMsecs.push_back(dayX(cl.day, offsetOn(*a, cl.day)) - kHalfDayMs);
    out.cleaningMarks = static_cast<int>(cleanings.atMsecs.size());
    if (!cleanings.atMsecs.empty()) c.marks.push_back(std::move(cleanings));
    const auto& days = a->read.days;
    // The axis covers whole local days, so a single day still gets a 24-hour span with its point
    // in the middle.
    c.time.fromMsecs = dayX(days.front().day, days.front().offsetSeconds) - kHalfDayMs;
    c.time.toMsecs = dayX(days.back().day, days.back().offsetSeconds) + kHalfDayMs;
    return out;
}

SoilingChart::SoilingChart(QWidget* parent) : ChartView(parent) {
    draw(nullptr);
}

void SoilingChart::draw(const soiling::Analysis* a) {
    shown_ = soilingChartData(a, QDateTime::currentMSecsSinceEpoch());
    // Moves the chart out and leaves an empty one in shown_, whose counts stay readable.
    setData(std::exchange(shown_.chart, {}));
}

}  // namespace nivo
