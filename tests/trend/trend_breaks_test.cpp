// Where the trend's curves break between two good reads: a gap longer than three polling
// intervals (and than 2 s), or a change of connection; and how the thinning draws that.
#include "trend/trend_breaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "trend/thinning.h"

namespace nivo {
namespace {

// A good read with the same value on all three curves. An interval of 0 stands for one that is
// unknown, and the defaults let a case spell out just what it varies.
TrendPoint read(int64_t msecs, int64_t interval, uint32_t connection = 1, float value = 1.0F) {
    TrendPoint p;
    p.msecs = msecs;
    p.clean = value;
    p.soiled = value;
    p.ratio = value;
    p.intervalMsecs = interval;
    p.connection = connection;
    return p;
}

TEST(TrendBreaks, TheRuleWorkedOutByHand) {
    struct Case {
        const char* name;
        TrendPoint before, after;
        bool breaks;
    };
    // The limit is the larger of 2 s and three times the slower of the two intervals, and a gap
    // exactly at the limit still joins. From a 500 ms read to a 60000 ms one the limit is 180000
    // ms, so 60000 ms apart is no break. A changed connection breaks whatever the time between,
    // even 0 ms.
    const Case cases[] = {
        {"5 s polling, next read on time", read(0, 5000), read(5000, 5000), false},
        {"5 s polling, 15 s is three intervals", read(0, 5000), read(15000, 5000), false},
        {"5 s polling, a read missing too many", read(0, 5000), read(15001, 5000), true},
        {"0.5 s polling: 2 s at least", read(0, 500), read(2000, 500), false},
        {"0.5 s polling: past 2 s", read(0, 500), read(2001, 500), true},
        {"interval unknown: 2 s", read(0, 0), read(2001, 0), true},
        {"slowed to 60 s: the slower interval counts", read(0, 500), read(60000, 60000), false},
        {"sped up after a 60 s read", read(0, 60000), read(500, 500), false},
        {"3 minutes without a read at 60 s", read(0, 60000), read(180001, 60000), true},
        {"another connection, on time", read(0, 5000, 1), read(5000, 5000, 2), true},
        {"another connection, at once", read(0, 500, 1), read(0, 500, 2), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breaksBetween(c.before, c.after), c.breaks) << c.name;
}

// The runs of good points a curve is drawn as (split at the gap points).
std::vector<std::vector<int64_t>> runsOf(const std::vector<ThinPoint>& points) {
    // Starts with one empty run so that back() is valid from the first point on.
    std::vector<std::vector<int64_t>> runs(1);
    for (const ThinPoint& p : points) {
        if (std::isnan(p.y)) {
            // A new run opens only after one that holds points, so a leading gap or several in a
            // row add no empty run.
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        runs.back().push_back(p.msecs);
    }
    // A gap at the end, or no points at all, leaves an empty run that is no line.
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

TEST(TrendBreaks, ThinningBreaksAtLongGapsAndConnectionsEvenInsideAColumn) {
    struct Case {
        const char* name;
        std::vector<TrendPoint> points;
        int columns;
        std::vector<std::vector<int64_t>> runs;
    };
    // Widths are picked so that every good read survives thinning and the runs can list all their
    // times. With 124 columns over 0..62000 a column is about 500 ms, one read each. In the single
    // column the values 5, 6, 1, 2 would thin to just 6 and 1 if the sides were not kept apart.
    const Case cases[] = {
        {"reads on time: one line",
         {read(0, 1000), read(1000, 1000), read(2000, 1000), read(3000, 1000)},
         4,
         {{0, 1000, 2000, 3000}}},
        {"a minute without a read: two lines",
         {read(0, 1000), read(1000, 1000), read(61000, 1000), read(62000, 1000)},
         124,
         {{0, 1000}, {61000, 62000}}},
        // One column holds all four reads: it still breaks, and each side keeps its values.
        {"the gap inside one column",
         {read(0, 1000, 1, 5.0F), read(1000, 1000, 1, 6.0F), read(61000, 1000, 1, 1.0F),
          read(62000, 1000, 1, 2.0F)},
         1,
         {{0, 1000}, {61000, 62000}}},
        {"a reconnect without a pause",
         {read(0, 1000, 1), read(1000, 1000, 1), read(2000, 1000, 2), read(3000, 1000, 2)},
         4,
         {{0, 1000}, {2000, 3000}}},
        {"a failed read before the gap draws no extra gap",
         {read(0, 1000), TrendPoint{.msecs = 1000, .intervalMsecs = 1000, .connection = 1},
          read(61000, 1000)},
         61,
         {{0}, {61000}}},
    };
    for (const Case& c : cases) {
        // The window ends at the last read, so a case's points must be in time order and not
        // empty.
        const int64_t to = c.points.back().msecs;
        EXPECT_EQ(runsOf(thinToColumns(c.points, &TrendPoint::clean, 0, to, c.columns)), c.runs)
            << c.name;
    }
}

}  // namespace
}  // namespace nivo
