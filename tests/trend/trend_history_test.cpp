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

// Each read carries the polling interval and the connection it came in; a connection's mark
// sits at its first read, and goes when the reads of that connection are all dropped.
TEST(TrendHistory, ReadsCarryTheirIntervalAndConnectionAndMarksFollowTheReads) {
    TrendHistory h(10);
    h.add(read(0));  // before any connection
    h.setPollInterval(500);
    h.beginConnection("first");
    h.add(read(1000));
    h.add(read(1500));
    h.beginConnection("never read");  // disconnected again before a read
    h.beginConnection("second");
    h.setPollInterval(5000);
    h.add(read(9000));
    const auto points = h.points();
    ASSERT_EQ(points.size(), 4U);
    EXPECT_EQ(points[0].connection, 0U);
    EXPECT_EQ(points[0].intervalMsecs, 0);
    EXPECT_EQ(points[1].connection, 1U);
    EXPECT_EQ(points[2].intervalMsecs, 500);
    EXPECT_EQ(points[3].connection, 3U);
    EXPECT_EQ(points[3].intervalMsecs, 5000);
    ASSERT_EQ(h.connectionMarks().size(), 2U);
    EXPECT_EQ(h.connectionMarks()[0].msecs, 1000);
    EXPECT_EQ(h.connectionMarks()[0].label, "first");
    EXPECT_EQ(h.connectionMarks()[1].msecs, 9000);
    EXPECT_EQ(h.connectionMarks()[1].label, "second");
    EXPECT_EQ(h.connectionMark(0), nullptr);
    ASSERT_NE(h.connectionMark(3), nullptr);
    EXPECT_EQ(h.connectionMark(3)->label, "second");

    // Filling the history drops the oldest reads: the first connection's mark stays while a
    // read of it is left, and then goes.
    for (int i = 0; i < 7; ++i)
        h.add(read(10000 + i));
    EXPECT_EQ(h.points().front().connection, 1U);
    EXPECT_EQ(h.connectionMarks().size(), 2U);
    h.add(read(20000));
    h.add(read(20001));
    EXPECT_EQ(h.points().front().connection, 3U);
    ASSERT_EQ(h.connectionMarks().size(), 1U);
    EXPECT_EQ(h.connectionMarks()[0].label, "second");
}

}  // namespace
}  // namespace nivo
