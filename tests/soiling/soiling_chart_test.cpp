// What the soiling summary's chart shows of an analysis, as plain data: each day at its noon in
// its rows' offset, filled when valid and hollow when too thin, a day without a ratio left out,
// one line per fitted interval, a dashed mark where each cleaning's day begins, one legend entry
// per kind present, in the palette's colours; no analysis is the empty chart of the last day.
#include "soiling/soiling_chart.h"

#include <gtest/gtest.h>

#include "core/palette.h"
#include "core/soiling/analysis.h"
#include "core/soiling/civil_day.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int32_t kDay = 20605;           // 2026-06-01
constexpr int32_t kOffsetSeconds = 7200;  // rows written at +02:00
constexpr int64_t kNow = 1'800'000'000'000;

soiling::DayValue day(int32_t d, std::optional<double> ratio, bool valid) {
    soiling::DayValue v;
    v.day = d;
    v.offsetSeconds = kOffsetSeconds;
    v.soilingRatio = ratio;
    v.valid = valid;
    return v;
}

int64_t noonOf(int32_t d) {
    return int64_t{d} * soiling::kMsPerDay + soiling::kMsPerDay / 2 -
           int64_t{kOffsetSeconds} * soiling::kMsPerSecond;
}

TEST(SoilingChartData, EachKindOnceInThePalettesColoursAndEachDayAtItsNoon) {
    soiling::Analysis a;
    a.read.days = {day(kDay, 0.99, true), day(kDay + 1, 0.98, false), day(kDay + 2, {}, false),
                   day(kDay + 3, 1.0, true), day(kDay + 4, 0.995, true)};
    soiling::SoilingInterval fitted;
    fitted.start = kDay + 3;
    fitted.end = kDay + 4;
    fitted.fitted = true;
    fitted.ratioAtStart = 1.0;
    fitted.ratioAtEnd = 0.995;
    soiling::SoilingInterval unfitted = fitted;
    unfitted.start = unfitted.end = kDay;
    unfitted.fitted = false;
    a.intervals = {unfitted, fitted};
    a.cleanings.cleanings = {{kDay + 3, 0.02}};

    const SoilingChartData d = soilingChartData(&a, kNow);
    EXPECT_EQ(d.validPoints, 3);
    EXPECT_EQ(d.invalidPoints, 1);
    EXPECT_EQ(d.fittedLines, 1);
    EXPECT_EQ(d.cleaningMarks, 1);
    const ChartData& c = d.chart;
    ASSERT_EQ(c.series.size(), 3u);
    EXPECT_EQ(c.series[0].name, QStringLiteral("Valid day"));
    EXPECT_EQ(c.series[0].color, paletteColor(palette::kGoGreen));
    EXPECT_EQ(c.series[0].marker, ChartMarker::Filled);
    ASSERT_EQ(c.series[0].runs.size(), 1u);
    ASSERT_EQ(c.series[0].runs[0].size(), 3u);
    EXPECT_EQ(c.series[0].runs[0][0].x, double(noonOf(kDay)));
    EXPECT_EQ(c.series[0].runs[0][0].y, 0.99);
    EXPECT_EQ(c.series[1].name, QStringLiteral("Too few samples"));
    EXPECT_EQ(c.series[1].marker, ChartMarker::Hollow);
    EXPECT_EQ(c.series[1].color, paletteColor(palette::kChartFrame));
    EXPECT_EQ(c.series[2].name, QStringLiteral("Fitted soiling rate"));
    EXPECT_EQ(c.series[2].color, paletteColor(palette::kCleanCurve));
    EXPECT_GT(c.series[2].lineWidth, 0);
    ASSERT_EQ(c.series[2].runs.size(), 1u);  // its own line, never joined to another fit
    EXPECT_EQ(c.series[2].runs[0].front().x, double(noonOf(kDay + 3)));
    ASSERT_EQ(c.marks.size(), 1u);
    EXPECT_EQ(c.marks[0].name, QStringLiteral("Cleaning"));
    EXPECT_EQ(c.marks[0].color, paletteColor(palette::kSoiledCurve));
    EXPECT_EQ(c.marks[0].style, Qt::DashLine);
    EXPECT_EQ(c.marks[0].atMsecs, std::vector<int64_t>{noonOf(kDay + 3) - soiling::kMsPerDay / 2});
    // The span: from the first day's start to the last day's end, labelled by date.
    EXPECT_EQ(c.time.fromMsecs, noonOf(kDay) - soiling::kMsPerDay / 2);
    EXPECT_EQ(c.time.toMsecs, noonOf(kDay + 4) + soiling::kMsPerDay / 2);
    EXPECT_EQ(c.time.labels, ChartTimeLabels::Dates);

    // Without fits or cleanings, their legend entries are not there either.
    a.intervals.clear();
    a.cleanings.cleanings.clear();
    const SoilingChartData bare = soilingChartData(&a, kNow);
    EXPECT_EQ(bare.chart.series.size(), 2u);
    EXPECT_TRUE(bare.chart.marks.empty());

    const SoilingChartData none = soilingChartData(nullptr, kNow);
    EXPECT_EQ(none.validPoints, 0);
    EXPECT_EQ(none.chart.time.toMsecs, kNow);
    EXPECT_EQ(none.chart.time.fromMsecs, kNow - soiling::kMsPerDay);
}

}  // namespace
}  // namespace nivo
