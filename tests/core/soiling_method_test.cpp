// The soiling summary's arithmetic on plain data: Student's t against table values, the equation
// of time against published figures, a day's filtering and aggregation, cleaning detection with
// its fence, the line fit, the combined rate and the cleaning interval that pays.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/soiling/civil_day.h"
#include "core/soiling/method/cleanings.h"
#include "core/soiling/method/daily_values.h"
#include "core/soiling/method/intervals.h"
#include "core/soiling/method/solar_noon.h"
#include "core/soiling/method/student_t.h"
#include "core/soiling/method/summary.h"

namespace nivo::soiling {
namespace {

constexpr int64_t kMinuteMs = 60 * 1000;
constexpr int64_t kHourMs = 60 * kMinuteMs;

TEST(StudentT, QuantilesMatchTheTables) {
    struct Case {
        double p;
        double dof;
        double t;  // from printed tables of Student's t, to their four decimals
    };
    const Case cases[] = {
        {0.975, 1, 12.7062}, {0.975, 2, 4.3027},   {0.975, 5, 2.5706},  {0.975, 10, 2.2281},
        {0.975, 30, 2.0423}, {0.95, 5, 2.0150},    {0.995, 10, 3.1693}, {0.9, 3, 1.6377},
        {0.999, 4, 7.1732},  {0.975, 1e6, 1.9600}, {0.75, 8, 0.7064},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(studentTQuantile(c.p, c.dof), c.t, 5e-5) << "p " << c.p << " dof " << c.dof;
        EXPECT_NEAR(studentTQuantile(1.0 - c.p, c.dof), -c.t, 5e-5);
        EXPECT_NEAR(studentTCdf(c.t, c.dof), c.p, 1e-5);
    }
    // Fractional degrees of freedom, as a combined rate has them: between its neighbours.
    const double t = studentTQuantile(0.975, 7.5);
    EXPECT_LT(t, studentTQuantile(0.975, 7));
    EXPECT_GT(t, studentTQuantile(0.975, 8));
    EXPECT_TRUE(std::isnan(studentTQuantile(1.0, 5)));
    EXPECT_TRUE(std::isnan(studentTQuantile(0.9, 0)));
}

int64_t utcMs(int y, int m, int d, int hour = 0, int minute = 0) {
    return int64_t{daysFromCivil(y, m, d)} * kMsPerDay + hour * kHourMs + minute * kMinuteMs;
}

TEST(SolarNoon, EquationOfTimeMatchesPublishedFigures) {
    // Meeus, Astronomical Algorithms, example 28.b: 1992 October 13 at 0h, +13 min 42.7 s.
    EXPECT_NEAR(equationOfTimeMinutes(utcMs(1992, 10, 13)), 13.0 + 42.7 / 60.0, 0.02);
    // The year's extremes and a zero, from almanacs: about -14 min 14 s on 11 February,
    // +16 min 25 s on 3 November, and near zero on 13 June.
    EXPECT_NEAR(equationOfTimeMinutes(utcMs(2026, 2, 11, 12)), -14.23, 0.1);
    EXPECT_NEAR(equationOfTimeMinutes(utcMs(2026, 11, 3, 12)), 16.42, 0.1);
    EXPECT_NEAR(equationOfTimeMinutes(utcMs(2026, 6, 13, 12)), 0.0, 0.3);
}

TEST(SolarNoon, LongitudeMovesNoonFourMinutesADegree) {
    const int32_t day = daysFromCivil(2026, 11, 3);
    // At Greenwich the sun is early by the equation of time, about 16.4 minutes.
    const int64_t greenwich = solarNoonUtcMs(day, 0.0);
    EXPECT_NEAR(static_cast<double>(greenwich - utcMs(2026, 11, 3, 12)) / kMinuteMs, -16.4, 0.1);
    EXPECT_NEAR(static_cast<double>(solarNoonUtcMs(day, 15.0) - greenwich) / kMinuteMs, -60.0,
                0.01);
    EXPECT_NEAR(static_cast<double>(solarNoonUtcMs(day, -120.0) - greenwich) / kMinuteMs, 480.0,
                0.01);
}

TEST(DailyValues, KeepsBrightStableSamplesNearNoonAndSaysWhyNotTheOthers) {
    DailySettings settings;
    settings.longitude = 0.0;  // noon from the longitude: 12:00 UTC less the equation of time
    const int32_t day = daysFromCivil(2026, 6, 13);  // the equation of time is about zero
    const int64_t noon = solarNoonUtcMs(day, 0.0);
    DailyAggregator aggregator(settings);
    RecordingRow row;
    row.localDay = day;
    int64_t expectedKept = 0;
    double expectedInsolation = 0;
    for (int minute = -6 * 60; minute <= 6 * 60; ++minute) {
        row.utcMs = noon + minute * kMinuteMs;
        // Bright only for ±3 h; a cloud's edge at +30 min (one jump of 20 %); a gap of five
        // minutes before +60 min.
        row.clean = std::abs(minute) <= 180 ? 800.0F : 100.0F;
        if (minute == 30) row.clean = 640.0F;
        if (minute > 55 && minute < 60) continue;
        row.ratio = 0.95F;
        row.cleanCurrent = 0.12F;
        row.soiledCurrent = 0.114F;
        const bool inWindow = std::abs(minute) <= 120;
        const bool stable = minute != 30 && minute != 31 && minute != 60 && minute != -180;
        if (inWindow && stable && row.clean >= 500) {
            ++expectedKept;
            expectedInsolation += row.clean / 60.0;
        }
        aggregator.add(row);
    }
    const std::vector<DayValue> days = aggregator.finish();
    ASSERT_EQ(days.size(), 1u);
    const DayValue& d = days.front();
    EXPECT_EQ(d.samples, expectedKept);
    EXPECT_EQ(d.rows, 12 * 60 + 1 - 4);
    EXPECT_EQ(d.dark, (6 * 60 - 180) * 2);
    EXPECT_EQ(d.outsideWindow, 2 * 60);
    EXPECT_EQ(d.unstable, 3);  // the cloud's two edges and the sample after the gap
    EXPECT_EQ(d.dark + d.outsideWindow + d.unstable + d.samples, d.rows);
    ASSERT_TRUE(d.soilingRatio);
    EXPECT_NEAR(*d.soilingRatio, 0.95, 1e-6);
    EXPECT_NEAR(d.insolationWhM2, expectedInsolation, 1e-3);
    ASSERT_TRUE(d.currentRatio);
    EXPECT_NEAR(*d.currentRatio, 0.95, 1e-5);
    EXPECT_TRUE(d.valid);
}

TEST(DailyValues, WeightsTheRatioByIrradianceAndFindsNoonAtTheCentreWithoutLongitude) {
    DailySettings settings;  // no longitude
    settings.minSamples = 3;
    const int32_t day = daysFromCivil(2026, 6, 1);
    // Symmetric light around 13:00 UTC: the centre is there.
    const int64_t centre = int64_t{day} * kMsPerDay + 13 * kHourMs;
    DailyAggregator aggregator(settings);
    RecordingRow row;
    row.localDay = day;
    for (int minute = -300; minute <= 300; ++minute) {
        row.utcMs = centre + minute * kMinuteMs;
        row.clean = static_cast<float>(1000.0 * std::cos(minute / 300.0 * 1.5));
        // The brighter half has a better ratio: a plain mean would be off.
        row.ratio = minute < 0 ? 0.9F : 1.0F;
        aggregator.add(row);
    }
    const DayValue d = aggregator.finish().front();
    ASSERT_TRUE(d.solarNoonUtcMs);
    EXPECT_NEAR(static_cast<double>(*d.solarNoonUtcMs - centre), 0.0, 1000.0);
    // Σ G·SR / ΣG over the kept samples: symmetric weights give the plain mean of the halves,
    // the sample at the centre counting on the bright side.
    double weight = 0;
    double weighted = 0;
    for (int minute = -300; minute <= 300; ++minute) {
        const double g = static_cast<float>(1000.0 * std::cos(minute / 300.0 * 1.5));
        if (g < 500 || std::abs(minute) > 120 || minute == -300) continue;
        const double previous = static_cast<float>(1000.0 * std::cos((minute - 1) / 300.0 * 1.5));
        if (std::abs(g - previous) > 0.05 * previous) continue;
        weight += g;
        weighted += g * (minute < 0 ? 0.9F : 1.0F);
    }
    ASSERT_TRUE(d.soilingRatio);
    EXPECT_NEAR(*d.soilingRatio, weighted / weight, 1e-6);
}

TEST(DailyValues, ADayIsValidOnlyWithEnoughSamplesOverEnoughTime) {
    struct Case {
        int samples;
        int everyMinutes;
        bool valid;
    };
    // The defaults: 10 samples over 30 min. Samples every 2 min are still stable.
    const Case cases[] = {{10, 2, false},   // 18 min
                          {16, 2, true},    // 30 min
                          {9, 2, false},    // too few
                          {15, 2, false},   // 28 min
                          {40, 3, false}};  // 3 min apart: none is stable
    for (const Case& c : cases) {
        DailySettings settings;
        settings.longitude = 0.0;
        const int32_t day = daysFromCivil(2026, 6, 13);
        const int64_t noon = solarNoonUtcMs(day, 0.0);
        DailyAggregator aggregator(settings);
        RecordingRow row;
        row.localDay = day;
        row.clean = 900.0F;
        row.ratio = 0.97F;
        // One more sample first: the first sample of a day has none before it to be stable with.
        for (int i = 0; i <= c.samples; ++i) {
            row.utcMs = noon + i * c.everyMinutes * kMinuteMs;
            aggregator.add(row);
        }
        const DayValue d = aggregator.finish().front();
        EXPECT_EQ(d.valid, c.valid) << c.samples << " samples every " << c.everyMinutes << " min";
    }
}

TEST(DailyValues, EachRowCountsOnTheDateItWasWrittenWith) {
    DailySettings settings;
    DailyAggregator aggregator(settings);
    RecordingRow row;
    row.clean = 0.0F;
    // 23:30 written at +02:00 is 21:30 UTC: the day as written, not the UTC one.
    const int32_t day = daysFromCivil(2026, 3, 28);
    row.localDay = day;
    row.offsetSeconds = 7200;
    row.utcMs = int64_t{day} * kMsPerDay + 21 * kHourMs + 30 * kMinuteMs;
    aggregator.add(row);
    // The next day's 00:30 written at +01:00 is 23:30 UTC of the 28th: it counts on the 29th.
    row.localDay = day + 1;
    row.offsetSeconds = 3600;
    row.utcMs = int64_t{day} * kMsPerDay + 23 * kHourMs + 30 * kMinuteMs;
    aggregator.add(row);
    const std::vector<DayValue> days = aggregator.finish();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day, day);
    EXPECT_EQ(days[0].rows, 1);
    EXPECT_EQ(days[1].day, day + 1);
    EXPECT_EQ(days[1].offsetSeconds, 3600);
}

std::vector<DayValue> validDays(const std::vector<double>& ratios) {
    std::vector<DayValue> days;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        DayValue d;
        d.day = 20000 + static_cast<int32_t>(i);
        // NaN: a day too thin to count, whose few samples read high.
        d.valid = !std::isnan(ratios[i]);
        d.soilingRatio = d.valid ? ratios[i] : 1.0;
        d.insolationWhM2 = 1000.0;
        days.push_back(d);
    }
    return days;
}

TEST(Cleanings, ARiseAboveTheLargerOfTheRiseAndTheFenceIsACleaning) {
    const double gap = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> ratios;
        std::vector<int> cleanings;  // indexes of the days
    };
    const Case cases[] = {
        {"a steady fall and one rise", {1.0, 0.99, 0.98, 0.97, 0.96, 0.995, 0.985, 0.975}, {5}},
        {"a rise below 0.01 is no cleaning", {0.95, 0.94, 0.9495}, {}},
        {"an invalid day is stepped over", {0.97, 0.96, gap, gap, 0.99, 0.98}, {4}},
        {"with too few changes only the rise counts", {0.95, 0.97}, {1}},
        // Noisy days: changes of ±0.02 make a fence above 0.02, so a rise of 0.03 is noise.
        {"the fence lifts the bar over noisy days",
         {0.95, 0.97, 0.95, 0.97, 0.95, 0.97, 0.95, 0.98, 0.96, 0.98, 0.96},
         {}},
        {"a rise far above the noise still counts",
         {0.90, 0.91, 0.90, 0.91, 0.90, 0.91, 0.90, 1.0, 0.99, 1.0},
         {7}},
    };
    for (const Case& c : cases) {
        const auto days = validDays(c.ratios);
        const CleaningSearch search = findCleanings(days, CleaningSettings{});
        std::vector<int> found;
        for (const Cleaning& cl : search.cleanings)
            found.push_back(cl.day - 20000);
        EXPECT_EQ(found, c.cleanings) << c.what << " (threshold " << search.threshold << ")";
    }
}

TEST(Cleanings, QuartilesInterpolateBetweenSortedValues) {
    EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.25), 1.75);
    EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.75), 3.25);
    EXPECT_DOUBLE_EQ(quantile({5}, 0.75), 5);
    EXPECT_DOUBLE_EQ(quantile({1, 2, 3, 4, 5}, 0.5), 3);
}

TEST(Intervals, TheLineFitsKnownDataWithItsStandardError) {
    // y = 1 − 0.002 x with residuals +e, −e, −e, +e, 0: the slope stays, its error is known.
    const double e = 0.001;
    const std::vector<double> x{0, 1, 2, 3, 4};
    const std::vector<double> y{1 + e, 0.998 - e, 0.996 - e, 0.994 + e, 0.992};
    const auto fit = fitLine(x, y);
    ASSERT_TRUE(fit);
    // The residuals are not orthogonal to x here, so compute the expected slope directly.
    double sxy = 0;
    for (int i = 0; i < 5; ++i)
        sxy += (x[i] - 2.0) * (y[i] - (y[0] + y[1] + y[2] + y[3] + y[4]) / 5.0);
    EXPECT_NEAR(fit->slope, sxy / 10.0, 1e-12);
    EXPECT_EQ(fit->dof, 3);
    double residuals = 0;
    for (int i = 0; i < 5; ++i) {
        const double r = y[i] - (fit->intercept + fit->slope * x[i]);
        residuals += r * r;
    }
    EXPECT_NEAR(fit->slopeStdError, std::sqrt(residuals / 3.0 / 10.0), 1e-12);
    EXPECT_FALSE(fitLine({1, 1, 1}, {1, 2, 3}));
    EXPECT_FALSE(fitLine({1, 2}, {1, 2}));
}

TEST(Intervals, CleaningsSplitTheDaysAndShortIntervalsAreNotFitted) {
    std::vector<double> ratios;
    for (int i = 0; i < 10; ++i)
        ratios.push_back(1.0 - 0.003 * i + (i % 2 == 0 ? 0.0005 : -0.0005));
    for (int i = 0; i < 5; ++i)
        ratios.push_back(1.0 - 0.003 * i);
    for (int i = 0; i < 8; ++i)
        ratios.push_back(1.0 - 0.002 * i + (i % 3 == 0 ? 0.0004 : -0.0002));
    const auto days = validDays(ratios);
    const CleaningSearch search = findCleanings(days, CleaningSettings{});
    ASSERT_EQ(search.cleanings.size(), 2u);
    const auto intervals = fitIntervals(days, search.cleanings, IntervalSettings{});
    ASSERT_EQ(intervals.size(), 3u);
    EXPECT_EQ(intervals[0].start, 20000);
    EXPECT_EQ(intervals[0].end, 20009);
    EXPECT_EQ(intervals[0].validDays, 10);
    EXPECT_TRUE(intervals[0].fitted);
    EXPECT_NEAR(intervals[0].slopePerDay, -0.003, 2e-4);
    EXPECT_LT(intervals[0].slopeLow, -0.003);
    EXPECT_GT(intervals[0].slopeHigh, -0.003);
    EXPECT_EQ(intervals[1].validDays, 5);
    EXPECT_FALSE(intervals[1].fitted);  // fewer than 7 valid days
    EXPECT_TRUE(intervals[2].fitted);
    EXPECT_NEAR(intervals[2].slopePerDay, -0.002, 2e-4);
}

TEST(Summary, CombinedRateWeighsIntervalsByLength) {
    SoilingInterval a;
    a.start = 0;
    a.end = 29;  // 30 days
    a.fitted = true;
    a.slopePerDay = -0.004;
    a.slopeStdError = 0.0002;
    a.dof = 28;
    SoilingInterval b = a;
    b.start = 30;
    b.end = 39;  // 10 days
    b.slopePerDay = -0.002;
    b.slopeStdError = 0.0004;
    b.dof = 8;
    SoilingInterval unfitted;
    unfitted.start = 40;
    unfitted.end = 100;
    const auto rate = combinedRate({a, b, unfitted}, 0.95);
    ASSERT_TRUE(rate);
    EXPECT_NEAR(rate->slopePerDay, 0.75 * -0.004 + 0.25 * -0.002, 1e-12);
    const double se = std::sqrt(0.75 * 0.75 * 0.0002 * 0.0002 + 0.25 * 0.25 * 0.0004 * 0.0004);
    const double half = rate->high - rate->slopePerDay;
    EXPECT_NEAR(rate->slopePerDay - rate->low, half, 1e-12);
    // Between the normal's 1.96 and the t of the smaller interval's degrees of freedom.
    EXPECT_GT(half, 1.96 * se);
    EXPECT_LT(half, studentTQuantile(0.975, 8) * se);
    // One interval alone: its own interval.
    const auto one = combinedRate({a}, 0.95);
    EXPECT_NEAR(one->high - one->slopePerDay, studentTQuantile(0.975, 28) * 0.0002, 1e-12);
    EXPECT_FALSE(combinedRate({unfitted}, 0.95));
}

TEST(Summary, CleaningIntervalThatPaysBalancesLossAndCleanings) {
    // r = 0.3 % a day, 5 000 kWh a day at 0.10 a kWh, 500 a cleaning.
    const CleaningInterval c = cleaningIntervalFor(0.003, 5000, 0.10, 500);
    EXPECT_NEAR(c.days, std::sqrt(2 * 500 / (0.003 * 5000 * 0.10)), 1e-9);
    EXPECT_NEAR(c.energyLostKWhPerDay, 0.003 * 5000 * c.days / 2, 1e-9);
    EXPECT_NEAR(c.moneyLostPerDay, c.energyLostKWhPerDay * 0.10, 1e-9);
    // At T* the soiling loss and the cleanings cost the same a day, and any other T costs more.
    EXPECT_NEAR(c.moneyLostPerDay, 500 / c.days, 1e-9);
    for (double t : {c.days * 0.8, c.days * 1.25}) {
        EXPECT_GT(500 / t + 0.003 * 5000 * 0.10 * t / 2, c.costPerDay);
    }
}

TEST(Summary, SaysWhyThereIsNoCleaningInterval) {
    SoilingInterval fitted;
    fitted.start = 0;
    fitted.end = 19;
    fitted.fitted = true;
    fitted.dof = 18;
    struct Case {
        double slope;
        double stdError;
        bool plant;
        bool fitted;
        std::optional<NoCleaningInterval> why;
    };
    const Case cases[] = {
        {-0.003, 0.0002, true, true, std::nullopt},
        {-0.003, 0.0002, false, true, NoCleaningInterval::NoPlantFigures},
        {-0.0002, 0.0002, true, true, NoCleaningInterval::RateIncludesZero},
        {0.003, 0.0002, true, true, NoCleaningInterval::NotSoiling},
        {-0.003, 0.0002, true, false, NoCleaningInterval::NoFittedInterval},
    };
    for (const Case& c : cases) {
        SoilingInterval i = fitted;
        i.fitted = c.fitted;
        i.slopePerDay = c.slope;
        i.slopeStdError = c.stdError;
        Settings settings;
        if (c.plant) settings.plant = {5000.0, 0.1, 500.0};
        const Summary s = summarise(validDays({0.99, 0.98}), {i}, 0, settings);
        EXPECT_EQ(s.noCleaningInterval, c.why) << c.slope << " " << c.plant << " " << c.fitted;
        EXPECT_EQ(s.cleaningInterval.has_value(), !c.why.has_value());
    }
}

TEST(Summary, SoilingRatioIsWeightedByTheDaysInsolation) {
    auto days = validDays({0.9, 1.0, std::nan("")});
    days[0].insolationWhM2 = 3000;
    days[1].insolationWhM2 = 1000;
    const Summary s = summarise(days, {}, 0, Settings{});
    ASSERT_TRUE(s.soilingRatio);
    EXPECT_NEAR(*s.soilingRatio, (0.9 * 3000 + 1.0 * 1000) / 4000, 1e-12);
    EXPECT_NEAR(*s.lossPercent, (1 - *s.soilingRatio) * 100, 1e-12);
    EXPECT_EQ(s.validDays, 2);
    EXPECT_EQ(s.days, 3);
}

}  // namespace
}  // namespace nivo::soiling
