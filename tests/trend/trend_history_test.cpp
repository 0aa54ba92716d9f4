// The trend's history: bounded, and its time line never goes back when the wall clock does.
#include "trend/trend_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace nivo {
namespace {

TrendPoint read(int64_t msecs) {
    TrendPoint p;
    p.msecs = msecs;
    p.clean = 1.0F;
    return p;
}

std::vector<int64_t> timesOf(const TrendHistory& h) {
    std::vector<int64_t> out;
    for (const TrendPoint& p : h.points())
        out.push_back(p.msecs);
    return out;
}

// Worked out by hand: reads every second, the clock steps back 2.5 s after the third, and again
// 10 s after the fifth; later reads are shifted by every step so far.
TEST(TrendHistory, AWallClockSteppingBackShiftsTheLaterReads) {
    TrendHistory h;
    for (const int64_t wall : {1000, 2000, 3000, 500, 1500, -8500, -7500})
        h.add(read(wall));
    EXPECT_EQ(timesOf(h), (std::vector<int64_t>{1000, 2000, 3000, 3000, 4000, 4000, 5000}));
    ASSERT_EQ(h.clockSteps().size(), 2U);
    EXPECT_EQ(h.clockSteps()[0].atMsecs, 3000);
    EXPECT_EQ(h.clockSteps()[0].backMsecs, 2500);
    EXPECT_EQ(h.clockSteps()[1].atMsecs, 4000);
    EXPECT_EQ(h.clockSteps()[1].backMsecs, 10000);  // -8500 shifted by 2500 is 10 s behind 4000
    // What the wall clock said, read by read.
    EXPECT_FALSE(h.wallClockNote(2));
    ASSERT_TRUE(h.wallClockNote(3));
    EXPECT_EQ(h.wallClockNote(3)->wallMsecs, 500);
    EXPECT_EQ(h.wallClockNote(4)->wallMsecs, 1500);
    EXPECT_EQ(h.wallClockNote(6)->wallMsecs, -7500);
    EXPECT_EQ(h.wallClockNote(6)->lastStep.atMsecs, 4000);
}

TEST(TrendHistory, AtItsBoundTheOldestTenthGoesAndTheNotesFollowTheirReads) {
    TrendHistory h(10);
    for (int64_t i = 0; i < 10; ++i)
        h.add(read(i * 1000));
    h.add(read(0));  // the clock steps back 9 s; the oldest read goes
    ASSERT_EQ(h.points().size(), 10U);
    EXPECT_EQ(h.points().front().msecs, 1000);
    EXPECT_EQ(h.points().back().msecs, 9000);
    EXPECT_FALSE(h.wallClockNote(8));
    ASSERT_TRUE(h.wallClockNote(9));
    EXPECT_EQ(h.wallClockNote(9)->wallMsecs, 0);
}

}  // namespace
}  // namespace nivo
