// Thinning for the screen: few points per column whatever the data, each column's lowest and
// highest value kept, a break only where a column's reads all failed, and every column with a
// failed read marked.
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

// Worked out by hand: from 0 to 99 is 100 ms, ten columns of 10 ms each.
TEST(Thinning, ColumnsAreEqualSlicesOfTimeWorkedOutByHand) {
    struct Case {
        int64_t msecs;
        int64_t from;
        int64_t to;
        int columns;
        int column;
    };
    const std::vector<Case> cases = {
        {0, 0, 99, 10, 0},        {9, 0, 99, 10, 0},        {10, 0, 99, 10, 1},
        {55, 0, 99, 10, 5},       {99, 0, 99, 10, 9},       {1000, 1000, 1099, 10, 0},
        {1050, 1000, 1099, 4, 2},  // 100 ms in four columns of 25 ms: 50 is the third
        {1074, 1000, 1099, 4, 2}, {1075, 1000, 1099, 4, 3}, {5, 5, 5, 3, 0},
        {0, 0, 2, 3, 0},          {1, 0, 2, 3, 1},          {2, 0, 2, 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trendColumn(c.msecs, c.from, c.to, c.columns), c.column)
            << c.msecs << " in " << c.from << ".." << c.to << " / " << c.columns;
    }
}

int columnOf(int64_t msecs, int64_t from, int64_t to, int columns) {
    return trendColumn(msecs, from, to, columns);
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
        // Breaks: exactly at columns whose reads all failed, each at its first read, and no
        // line drawn across such a column.
        std::vector<int> allFailed(static_cast<std::size_t>(c.columns), -1);  // -1: no read
        std::vector<int64_t> firstRead(static_cast<std::size_t>(c.columns), -1);
        for (const TrendPoint& p : points) {
            if (p.msecs < c.from || p.msecs > c.to) continue;
            const auto col = static_cast<std::size_t>(columnOf(p.msecs, c.from, c.to, c.columns));
            if (allFailed[col] == -1) firstRead[col] = p.msecs;
            allFailed[col] = (allFailed[col] != 0 && std::isnan(p.clean)) ? 1 : 0;
        }
        for (std::size_t i = 0; i < thinned.size(); ++i) {
            const int col = columnOf(thinned[i].msecs, c.from, c.to, c.columns);
            if (std::isnan(thinned[i].y)) {
                ASSERT_EQ(allFailed[static_cast<std::size_t>(col)], 1) << "a break at " << col;
                ASSERT_EQ(thinned[i].msecs, firstRead[static_cast<std::size_t>(col)]);
                continue;
            }
            if (i + 1 == thinned.size() || std::isnan(thinned[i + 1].y)) continue;
            const int next = columnOf(thinned[i + 1].msecs, c.from, c.to, c.columns);
            for (int between = col + 1; between < next; ++between) {
                ASSERT_NE(allFailed[static_cast<std::size_t>(between)], 1)
                    << "a line across the failed column " << between << ", " << c.columns
                    << " columns";
            }
        }
        EXPECT_TRUE(std::is_sorted(
            thinned.begin(), thinned.end(),
            [](const ThinPoint& a, const ThinPoint& b) { return a.msecs < b.msecs; }));
        // At most two points per column, or its break.
        EXPECT_LE(thinned.size(), std::size_t(c.columns) * 2) << c.columns;
    }
}

// Worked out by hand, ten columns of 10 ms: failures inside columns that also hold good reads
// are marks, not breaks; a column of failures only breaks the line; an empty column is bridged.
TEST(Thinning, OnlyAColumnOfFailuresBreaksTheLineAndEveryFailureIsMarked) {
    const std::vector<TrendPoint> points = {
        at(0, 1.0F), gapAt(3), at(6, 3.0F),  // column 0: good, failed, good
        gapAt(12), gapAt(17),                // column 1: failed only
        at(25, 2.0F), at(28, 0.5F),          // column 2
        // column 3 holds no read
        gapAt(41), at(44, 4.0F),  // column 4: failed, good
    };
    const std::vector<ThinPoint> thinned = thinToColumns(points, &TrendPoint::clean, 0, 99, 10);
    ASSERT_EQ(thinned.size(), 6U);
    EXPECT_EQ(thinned[0].msecs, 0);
    EXPECT_EQ(thinned[0].y, 1.0);
    EXPECT_EQ(thinned[1].msecs, 6);
    EXPECT_EQ(thinned[1].y, 3.0);
    EXPECT_EQ(thinned[2].msecs, 12);
    EXPECT_TRUE(std::isnan(thinned[2].y));
    EXPECT_EQ(thinned[3].msecs, 25);
    EXPECT_EQ(thinned[3].y, 2.0);
    EXPECT_EQ(thinned[4].msecs, 28);
    EXPECT_EQ(thinned[4].y, 0.5);
    EXPECT_EQ(thinned[5].msecs, 44);  // across the empty column 3
    EXPECT_EQ(thinned[5].y, 4.0);

    EXPECT_EQ(failureMarks(points, 0, 99, 10), (std::vector<int64_t>{3, 12, 41}));
    // Five columns of 20 ms: columns 0 and 1 of ten become column 0, with one mark.
    EXPECT_EQ(failureMarks(points, 0, 99, 5), (std::vector<int64_t>{3, 41}));
    EXPECT_TRUE(failureMarks(points, 50, 99, 10).empty());
}

// A line failing 30 % of its reads, with many reads to a column, stays one line.
TEST(Thinning, ManyShortFailuresMakeNoBreaks) {
    std::vector<TrendPoint> points;
    for (int64_t i = 0; i < 7200; ++i)
        points.push_back(i % 10 < 3 ? gapAt(i * 500) : at(i * 500, 800.0F));
    const std::vector<ThinPoint> thinned =
        thinToColumns(points, &TrendPoint::clean, 0, points.back().msecs, 800);
    EXPECT_TRUE(std::none_of(thinned.begin(), thinned.end(),
                             [](const ThinPoint& p) { return std::isnan(p.y); }));
    EXPECT_EQ(failureMarks(points, 0, points.back().msecs, 800).size(), 800U);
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
