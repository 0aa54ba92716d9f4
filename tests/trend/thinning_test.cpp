// Thinning for the screen: few points per column whatever the data, each column's lowest and
// highest value kept, failed reads kept as gaps and nothing else turned into one.
#include "trend/thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace nivo {
namespace {

TrendPoint at(int64_t msecs, float clean) {
    TrendPoint p;
    p.msecs = msecs;
    p.clean = clean;
    p.soiled = clean;
    p.ratio = clean;
    return p;
}

TrendPoint gapAt(int64_t msecs) {
    TrendPoint p;
    p.msecs = msecs;
    return p;
}

int columnOf(int64_t msecs, int64_t from, int64_t to, int columns) {
    const double span = static_cast<double>(to - from) + 1.0;
    return std::min(columns - 1,
                    static_cast<int>(static_cast<double>(msecs - from) / span * columns));
}

struct ColumnStats {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
};

std::vector<ColumnStats> statsOf(const std::vector<std::pair<int64_t, double>>& points,
                                 int64_t from, int64_t to, int columns) {
    std::vector<ColumnStats> stats(static_cast<std::size_t>(columns));
    for (const auto& [msecs, y] : points) {
        if (msecs < from || msecs > to) continue;
        ColumnStats& s = stats[static_cast<std::size_t>(columnOf(msecs, from, to, columns))];
        if (!std::isnan(y)) {
            s.low = std::min(s.low, y);
            s.high = std::max(s.high, y);
        }
    }
    return stats;
}

// Random walks with runs of failed reads, thinned to a table of widths and time windows.
TEST(Thinning, EveryColumnKeepsItsLowestAndHighestAndItsGaps) {
    std::mt19937 random(7);
    std::normal_distribution<float> step(0.0F, 5.0F);
    std::uniform_int_distribution<int> failure(0, 199);
    std::vector<TrendPoint> points;
    float value = 800.0F;
    int failing = 0;
    for (int64_t i = 0; i < 20000; ++i) {
        if (failing == 0 && failure(random) == 0) failing = 1 + failure(random) % 30;
        value += step(random);
        if (failing > 0) {
            points.push_back(gapAt(i * 500));
            --failing;
        } else {
            points.push_back(at(i * 500, value));
        }
    }
    // An isolated spike one read long must survive however many reads share its column.
    points[12345] = at(points[12345].msecs, 5000.0F);

    struct Case {
        int columns;
        int64_t from;
        int64_t to;
    };
    const int64_t last = points.back().msecs;
    for (const Case c :
         {Case{1, 0, last}, Case{37, 0, last}, Case{800, 0, last}, Case{1920, 0, last},
          Case{640, 3'000'000, 6'000'000}, Case{100000, 0, last}}) {
        const std::vector<ThinPoint> thinned =
            thinToColumns(points, &TrendPoint::clean, c.from, c.to, c.columns);
        std::vector<std::pair<int64_t, double>> in;
        std::vector<std::pair<int64_t, double>> out;
        for (const TrendPoint& p : points)
            in.emplace_back(p.msecs, p.clean);
        for (const ThinPoint& p : thinned)
            out.emplace_back(p.msecs, p.y);
        const auto want = statsOf(in, c.from, c.to, c.columns);
        const auto got = statsOf(out, c.from, c.to, c.columns);
        for (int col = 0; col < c.columns; ++col) {
            const auto& w = want[static_cast<std::size_t>(col)];
            const auto& g = got[static_cast<std::size_t>(col)];
            ASSERT_EQ(g.low, w.low) << c.columns << " columns, column " << col;
            ASSERT_EQ(g.high, w.high) << c.columns << " columns, column " << col;
        }
        // Gaps: no line is drawn across a failed read, and every gap is a failed read.
        std::vector<int64_t> failed;
        for (const TrendPoint& p : points)
            if (p.isGap()) failed.push_back(p.msecs);
        for (std::size_t i = 0; i < thinned.size(); ++i) {
            if (std::isnan(thinned[i].y)) {
                ASSERT_TRUE(std::binary_search(failed.begin(), failed.end(), thinned[i].msecs));
                continue;
            }
            if (i + 1 == thinned.size() || std::isnan(thinned[i + 1].y)) continue;
            const auto next = std::upper_bound(failed.begin(), failed.end(), thinned[i].msecs);
            ASSERT_TRUE(next == failed.end() || *next > thinned[i + 1].msecs)
                << "a line across the failed read at " << *next << ", " << c.columns << " columns";
        }
        EXPECT_TRUE(std::is_sorted(
            thinned.begin(), thinned.end(),
            [](const ThinPoint& a, const ThinPoint& b) { return a.msecs < b.msecs; }));
        // Two points per column, plus at most three for each run of failed reads.
        EXPECT_LE(thinned.size(), std::size_t(c.columns) * 2 + 3 * 200) << c.columns;
    }
}

TEST(Thinning, AGapBetweenGoodReadsStaysAGapInItsColumn) {
    // One column holds it all: good, failed, good. A line through the failure would draw a
    // value the station never gave.
    const std::vector<TrendPoint> points = {at(0, 1.0F), at(10, 3.0F), gapAt(20),
                                            gapAt(30),   at(40, 2.0F), at(50, 0.5F)};
    const std::vector<ThinPoint> thinned = thinToColumns(points, &TrendPoint::clean, 0, 50, 1);
    ASSERT_EQ(thinned.size(), 5u);
    EXPECT_EQ(thinned[0].y, 1.0);
    EXPECT_EQ(thinned[1].y, 3.0);
    EXPECT_TRUE(std::isnan(thinned[2].y));
    EXPECT_EQ(thinned[2].msecs, 20);
    EXPECT_EQ(thinned[3].y, 2.0);
    EXPECT_EQ(thinned[4].y, 0.5);
}

TEST(Thinning, NothingOutsideTheWindowAndNothingForNoColumns) {
    const std::vector<TrendPoint> points = {at(0, 1.0F), at(100, 2.0F), at(200, 3.0F)};
    const std::vector<ThinPoint> thinned = thinToColumns(points, &TrendPoint::clean, 50, 150, 10);
    ASSERT_EQ(thinned.size(), 1u);
    EXPECT_EQ(thinned[0].msecs, 100);
    EXPECT_TRUE(thinToColumns(points, &TrendPoint::clean, 0, 200, 0).empty());
    EXPECT_TRUE(thinToColumns({}, &TrendPoint::clean, 0, 200, 10).empty());
}

}  // namespace
}  // namespace nivo
