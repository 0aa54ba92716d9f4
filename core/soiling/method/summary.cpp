/*
 * Condenses the daily values and fitted intervals into one Summary. summarise weights the ratio by
 * insolation, takes the soiling rate from combinedRate, and then either works out the cleaning
 * interval with cleaningIntervalFor or records why there is none. It sets one of cleaningInterval
 * and noCleaningInterval, not both. Rates are fractions a day until they are stored in the Summary
 * as percent.
 */
#include "core/soiling/method/summary.h"

#include <cmath>

#include "core/soiling/method/student_t.h"

namespace nivo::soiling {
namespace {

constexpr double kPercent = 100.0;

// Also refuses NaN and infinity, so cleaningIntervalFor never divides by a zero yield or price.
bool positive(const std::optional<double>& v) {
    return v && std::isfinite(*v) && *v > 0;
}

}  // namespace

std::string_view noCleaningIntervalText(NoCleaningInterval why) {
    switch (why) {
        case NoCleaningInterval::NoPlantFigures:
            return "give the plant's daily yield, the price of energy and the cost of a cleaning "
                   "to work out the cleaning interval that pays";
        case NoCleaningInterval::NoFittedInterval:
            return "no interval between cleanings has enough valid days to fit a soiling rate";
        case NoCleaningInterval::RateIncludesZero:
            return "the soiling rate's confidence interval includes zero: the data do not show "
                   "that the site soils";
        case NoCleaningInterval::NotSoiling:
            return "the soiling ratio rises between cleanings: cleaning would gain nothing";
    }
    // Reached for a value outside the enumerators; the text is then empty.
    return {};
}

std::optional<CombinedRate> combinedRate(const std::vector<SoilingInterval>& intervals,
                                         double confidence) {
    double totalLength = 0;
    for (const SoilingInterval& i : intervals) {
        if (i.fitted) totalLength += i.lengthDays();
    }
    // No fitted interval: the weights below would divide by zero.
    if (totalLength <= 0) return std::nullopt;
    double mean = 0;
    double variance = 0;
    double varianceSquaresOverDof = 0;
    for (const SoilingInterval& i : intervals) {
        if (!i.fitted) continue;
        const double w = i.lengthDays() / totalLength;
        mean += w * i.slopePerDay;
        const double part = w * w * i.slopeStdError * i.slopeStdError;
        variance += part;
        // Welch and Satterthwaite's denominator. Two intervals of equal length with the same
        // standard error and 10 degrees of freedom each combine to 20.
        varianceSquaresOverDof += part * part / i.dof;
    }
    CombinedRate rate{mean, mean, mean};
    // Lines that fit exactly have no variance, and the degrees of freedom would be 0/0; the bounds
    // then stay at the mean.
    if (variance > 0) {
        const double dof = variance * variance / varianceSquaresOverDof;
        const double halfWidth =
            studentTQuantile(0.5 + confidence / 2.0, dof) * std::sqrt(variance);
        rate.low = mean - halfWidth;
        rate.high = mean + halfWidth;
    }
    return rate;
}

CleaningInterval cleaningIntervalFor(double ratePerDay, double dailyYieldKWh, double price,
                                     double cleaningCost) {
    CleaningInterval c;
    // The arguments must be positive. A rate of 0.001 on 1000 kWh a day at a price of 0.2 loses
    // 0.2 more each day; with a cleaning cost of 40 that gives √(80 / 0.2) = 20 days.
    c.days = std::sqrt(2.0 * cleaningCost / (ratePerDay * dailyYieldKWh * price));
    c.energyLostKWhPerDay = ratePerDay * dailyYieldKWh * c.days / 2.0;
    c.moneyLostPerDay = c.energyLostKWhPerDay * price;
    // At this interval the two parts are equal: in the example above, 2 a day lost to soiling and
    // 40 / 20 = 2 a day for cleaning.
    c.costPerDay = c.moneyLostPerDay + cleaningCost / c.days;
    return c;
}

Summary summarise(const std::vector<DayValue>& days, const std::vector<SoilingInterval>& intervals,
                  int cleanings, const Settings& settings) {
    Summary s;
    s.days = static_cast<int>(days.size());
    s.cleanings = cleanings;
    double insolation = 0;
    double weighted = 0;
    for (const DayValue& d : days) {
        // The same test as in fitIntervals, so the ratio and the rate rest on the same days.
        if (!d.valid || !d.soilingRatio) continue;
        ++s.validDays;
        insolation += d.insolationWhM2;
        weighted += d.insolationWhM2 * *d.soilingRatio;
    }
    // Without insolation there is no weighted mean, and ratio and loss both stay unset.
    if (insolation > 0) {
        s.soilingRatio = weighted / insolation;
        s.lossPercent = (1.0 - *s.soilingRatio) * kPercent;
    }
    const auto rate = combinedRate(intervals, settings.intervals.confidence);
    if (rate) {
        s.ratePercentPerDay = rate->slopePerDay * kPercent;
        s.rateLow = rate->low * kPercent;
        s.rateHigh = rate->high * kPercent;
    }

    // What the data cannot support comes first: plant figures would not help then.
    const PlantFigures& plant = settings.plant;
    if (!rate) {
        s.noCleaningInterval = NoCleaningInterval::NoFittedInterval;
    } else if (rate->low <= 0 && rate->high >= 0) {
        // A bound of exactly zero counts as including zero.
        s.noCleaningInterval = NoCleaningInterval::RateIncludesZero;
    } else if (rate->slopePerDay > 0) {
        s.noCleaningInterval = NoCleaningInterval::NotSoiling;
    } else if (!positive(plant.dailyYieldKWh) || !positive(plant.price) ||
               !positive(plant.cleaningCost)) {
        s.noCleaningInterval = NoCleaningInterval::NoPlantFigures;
    } else {
        // The slope is negative here, while cleaningIntervalFor takes the loss as a positive rate.
        s.cleaningInterval = cleaningIntervalFor(-rate->slopePerDay, *plant.dailyYieldKWh,
                                                 *plant.price, *plant.cleaningCost);
    }
    return s;
}

}  // namespace nivo::soiling
