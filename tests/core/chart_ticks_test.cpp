// The charts' ticks: values on 1-2-5 steps with round ends and a sensible margin, times on
// round seconds, minutes and hours of local time; the same range always gives the same ticks.
#include "core/chart/chart_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace nivo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectScale(const ValueScale& s, const ValueScale& want, double low, double high) {
    const std::string at = std::to_string(low) + ".." + std::to_string(high);
    EXPECT_NEAR(s.low, want.low, 1e-9) << at;
    EXPECT_NEAR(s.high, want.high, 1e-9) << at;
    EXPECT_NEAR(s.step, want.step, 1e-12) << at;
    EXPECT_EQ(s.decimals, want.decimals) << at;
}

TEST(ChartTicks, ValueScalesWorkedOutByHand) {
    struct Case {
        double low, high;
        int maxTicks;
        ValueScale want;
    };
    const Case cases[] = {
        {969.4, 982.4, 6, {965, 985, 5, 0}},    // the irradiance seen on site
        {0.96, 0.96, 6, {0.9, 1.05, 0.05, 2}},  // a flat ratio: a few hundredths around it
        {1000, 1000, 8, {940, 1060, 20, 0}},    // flat irradiance
        {0, 0, 6, {-0.05, 0.05, 0.05, 2}},      // flat at zero (night)
        {1, 790, 6, {0, 1000, 200, 0}},         // the margin stays above zero
        {-3, 7, 6, {-5, 10, 5, 0}},             // values across zero pad both ways
        {0.1, 0.3, 11, {0.05, 0.35, 0.05, 2}},
        {kNaN, kNaN, 6, {0, 1, 0.2, 1}},  // nothing drawn
        {5, 1, 6, {0, 1, 0.2, 1}},
    };
    for (const Case& c : cases) {
        expectScale(valueScale(c.low, c.high, c.maxTicks), c.want, c.low, c.high);
    }
}

// Without the margin: round ends stay as they are, others are rounded out to the step.
TEST(ChartTicks, RoundScalesKeepRoundEndsWithoutAMargin) {
    struct Case {
        double low, high;
        int maxTicks;
        ValueScale want;
    };
    const Case cases[] = {
        {0.9, 1.0, 6, {0.9, 1.0, 0.02, 2}},     {0, 1, 6, {0, 1, 0.2, 1}},
        {0.93, 0.97, 6, {0.93, 0.97, 0.01, 2}}, {12, 988, 6, {0, 1000, 200, 0}},
        {0.96, 0.96, 6, {0.9, 1.05, 0.05, 2}},  // no span: padded as valueScale pads it
    };
    for (const Case& c : cases) {
        expectScale(roundScale(c.low, c.high, c.maxTicks), c.want, c.low, c.high);
    }
}

TEST(ChartTicks, EveryScaleHoldsItsValuesOnRoundStepsWithinItsTicks) {
    for (double low = -50.0; low < 1200.0; low += 7.3) {
        for (const double width : {0.0, 0.004, 0.3, 12.5, 480.0}) {
            for (const int maxTicks : {3, 5, 9}) {
                const double high = low + width;
                const ValueScale s = valueScale(low, high, maxTicks);
                EXPECT_LT(s.low, low);
                EXPECT_GT(s.high, high);
                const double mantissa = s.step / std::pow(10.0, std::floor(std::log10(s.step)));
                EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 ||
                            std::abs(mantissa - 5) < 1e-6)
                    << s.step;
                for (const double end : {s.low, s.high})
                    EXPECT_NEAR(end / s.step, std::round(end / s.step), 1e-6) << end;
                EXPECT_LE(std::lround((s.high - s.low) / s.step) + 1, maxTicks);
            }
        }
    }
}

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kMidnight = 1'800'057'600'000;  // 00:00 UTC, some day in 2027

TEST(ChartTicks, TimeTicksFallOnRoundTimesForTheRangeShown) {
    struct Case {
        const char* name;
        int64_t from, to;
        int maxTicks;
        int64_t offset;
        int64_t step;
        int64_t first;
        std::size_t count;
    };
    const int64_t at = kMidnight + 16 * kHour + 21 * kMinute + 38 * kSecond + 417;  // 16:21:38.417
    const Case cases[] = {
        {"5 min", at - 5 * kMinute, at, 8, 0, kMinute, kMidnight + 16 * kHour + 17 * kMinute, 5},
        {"5 min, crowded", at - 5 * kMinute, at, 3, 0, 2 * kMinute,
         kMidnight + 16 * kHour + 18 * kMinute, 2},
        {"1 min", at - kMinute, at, 8, 0, 10 * kSecond,
         kMidnight + 16 * kHour + 20 * kMinute + 40 * kSecond, 6},
        {"20 s", at - 20 * kSecond, at, 8, 0, 5 * kSecond,
         kMidnight + 16 * kHour + 21 * kMinute + 20 * kSecond, 4},
        {"1 h", at - kHour, at, 8, 0, 10 * kMinute, kMidnight + 15 * kHour + 30 * kMinute, 6},
        {"24 h", at - kDay, at, 8, 0, 3 * kHour, kMidnight - 6 * kHour, 8},
        // An hour ahead of UTC: the ticks fall on the local hour, which is a UTC hour too, but
        // a 5:30 offset moves them by half an hour.
        {"24 h at +5:30", at - kDay, at, 8, 5 * kHour + 30 * kMinute, 3 * kHour,
         kMidnight - 5 * kHour - 30 * kMinute, 8},
        {"a week", at - 7 * kDay, at, 8, 0, kDay, kMidnight - 6 * kDay, 7},
        {"a month", at - 30 * kDay, at, 8, 0, 4 * kDay, 0, 7},  // whole days, doubled
        {"empty", at, at - 1, 8, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TimeTicks t = timeTicks(c.from, c.to, c.maxTicks, c.offset);
        EXPECT_EQ(t.stepMsecs, c.step) << c.name;
        ASSERT_EQ(t.at.size(), c.count) << c.name;
        if (c.count == 0) continue;
        if (c.first != 0) {
            EXPECT_EQ(t.at.front(), c.first) << c.name;
        }
        EXPECT_GE(t.at.front(), c.from) << c.name;
        EXPECT_LE(t.at.back(), c.to) << c.name;
        for (const int64_t tick : t.at)
            EXPECT_EQ((tick + c.offset) % t.stepMsecs, 0) << c.name << " " << tick;
    }
}

// An axis labelled by dates alone: two days from noon to noon tick once, at the midnight between
// them, where the least step of a day is asked for; without it every few hours.
TEST(ChartTicks, ALeastStepKeepsDateTicksOnWholeDays) {
    const int64_t from = kMidnight - 12 * kHour;
    const int64_t to = kMidnight + 12 * kHour;
    const TimeTicks days = timeTicks(from, to, 8, 0, kDay);
    EXPECT_EQ(days.stepMsecs, kDay);
    EXPECT_EQ(days.at, std::vector<int64_t>{kMidnight});
    EXPECT_LT(timeTicks(from, to, 8, 0).stepMsecs, kDay);
    // A month still doubles its days until they fit.
    EXPECT_EQ(timeTicks(kMidnight, kMidnight + 30 * kDay, 8, 0, kDay).stepMsecs, 4 * kDay);
}

TEST(ChartTicks, TimeTicksStayPutWhileTheRangeSlides) {
    // The last 5 minutes, a read every 0.5 s: the ticks move only when a minute enters or
    // leaves the range, never to a new second.
    const int64_t start = kMidnight + 16 * kHour + 21 * kMinute + 38 * kSecond;
    const TimeTicks first = timeTicks(start - 5 * kMinute, start, 8, 0);
    for (int64_t t = start; t < start + 20 * kSecond; t += kSecond / 2) {
        const TimeTicks now = timeTicks(t - 5 * kMinute, t, 8, 0);
        EXPECT_EQ(now.stepMsecs, first.stepMsecs);
        EXPECT_EQ(now.at, first.at) << t - start;
    }
}

}  // namespace
}  // namespace nivo
