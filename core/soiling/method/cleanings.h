#pragma once
// Cleanings found in the daily soiling ratios: a valid day whose ratio rose above the last valid
// day's by more than the larger of a fixed rise and Tukey's upper fence of the day-to-day changes
// (Q3 + 1.5 × IQR, quartiles interpolated linearly between the sorted changes). Rain and a crew
// look the same in the data, so both are a cleaning.
// Pure, any thread.
#include <cstdint>
#include <vector>

#include "core/soiling/method/daily_values.h"
#include "core/soiling/soiling_settings.h"

namespace nivo::soiling {

struct Cleaning {
    int32_t day = 0;  // the first valid day after it
    double rise = 0;  // of the soiling ratio over the last valid day before it
};

struct CleaningSearch {
    std::vector<Cleaning> cleanings;
    double threshold = 0;  // the rise a cleaning had to exceed
};

// `days` in date order; only valid days count.
[[nodiscard]] CleaningSearch findCleanings(const std::vector<DayValue>& days,
                                           const CleaningSettings& settings);

// The q-quantile (0..1) of `values`, linearly interpolated between order statistics.
[[nodiscard]] double quantile(std::vector<double> values, double q);

}  // namespace nivo::soiling
