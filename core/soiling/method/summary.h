#pragma once
// The period as a whole: its insolation-weighted soiling ratio and loss, the soiling rate as the
// mean of the fitted intervals' rates weighted by their lengths, the cleanings, and, given the
// plant's figures, the cleaning interval that costs least. With the soiling ratio falling
// linearly at r a day after a cleaning, a plant yielding E kWh a day at a price p loses r·E·t·p
// on day t; cleaning every T days at a cost C costs C/T + r·E·p·T/2 a day, least at
// T* = √(2·C / (r·E·p)). It is given only when the rate's confidence interval excludes zero.
// Pure, any thread.
#include <optional>
#include <string_view>
#include <vector>

#include "core/soiling/method/daily_values.h"
#include "core/soiling/method/intervals.h"
#include "core/soiling/soiling_settings.h"

namespace nivo::soiling {

// Why the cleaning interval is not given.
enum class NoCleaningInterval {
    NoPlantFigures,
    NoFittedInterval,
    RateIncludesZero,
    NotSoiling,
};

[[nodiscard]] std::string_view noCleaningIntervalText(NoCleaningInterval why);

struct CleaningInterval {
    double days = 0;                 // T*
    double energyLostKWhPerDay = 0;  // to soiling, on average over a cycle of T* days
    double moneyLostPerDay = 0;      // that energy at the price
    double costPerDay = 0;           // the loss and the cleanings together
};

struct Summary {
    int days = 0;  // days with rows
    int validDays = 0;
    std::optional<double> soilingRatio;  // insolation-weighted over the valid days
    std::optional<double> lossPercent;
    // The soiling rate, % a day (negative while soiling), and its confidence interval.
    std::optional<double> ratePercentPerDay;
    std::optional<double> rateLow;
    std::optional<double> rateHigh;
    int cleanings = 0;
    std::optional<CleaningInterval> cleaningInterval;
    std::optional<NoCleaningInterval> noCleaningInterval;  // when cleaningInterval is none
};

// The rate over several intervals: their slopes' mean weighted by length, its standard error
// from theirs and its degrees of freedom by Welch and Satterthwaite. None without a fitted
// interval.
struct CombinedRate {
    double slopePerDay = 0;
    double low = 0;
    double high = 0;
};
[[nodiscard]] std::optional<CombinedRate> combinedRate(
    const std::vector<SoilingInterval>& intervals, double confidence);

// The cleaning interval for a soiling rate (fraction a day, positive) and the plant's figures.
[[nodiscard]] CleaningInterval cleaningIntervalFor(double ratePerDay, double dailyYieldKWh,
                                                   double price, double cleaningCost);

[[nodiscard]] Summary summarise(const std::vector<DayValue>& days,
                                const std::vector<SoilingInterval>& intervals, int cleanings,
                                const Settings& settings);

}  // namespace nivo::soiling
