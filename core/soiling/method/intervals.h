#pragma once
// Soiling intervals: the valid days between one cleaning and the next. An interval with enough
// valid days gets a least-squares line of its daily soiling ratio against the day; its slope is
// the soiling rate, with a confidence interval from Student's t on the slope's standard error.
// Shorter intervals are listed, not fitted.
// Pure, any thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/soiling/method/cleanings.h"
#include "core/soiling/method/daily_values.h"
#include "core/soiling/soiling_settings.h"

namespace nivo::soiling {

struct LineFit {
    double slope = 0;      // per unit of x
    double intercept = 0;  // at x = 0
    double slopeStdError = 0;
    double dof = 0;  // n − 2
};

// Least squares of y on x; none for fewer than three points or x all equal.
[[nodiscard]] std::optional<LineFit> fitLine(const std::vector<double>& x,
                                             const std::vector<double>& y);

struct SoilingInterval {
    int32_t start = 0;  // its first and last valid day
    int32_t end = 0;
    int validDays = 0;
    bool fitted = false;
    // When fitted: the slope in soiling ratio per day (negative while soiling), its standard
    // error and degrees of freedom, its confidence interval, and the line's ratio at both ends.
    double slopePerDay = 0;
    double slopeStdError = 0;
    double dof = 0;
    double slopeLow = 0;
    double slopeHigh = 0;
    double ratioAtStart = 0;
    double ratioAtEnd = 0;

    // Calendar days from its first valid day to its last, both counted.
    [[nodiscard]] int lengthDays() const { return end - start + 1; }
};

// `days` in date order, `cleanings` as findCleanings gives them.
[[nodiscard]] std::vector<SoilingInterval> fitIntervals(const std::vector<DayValue>& days,
                                                        const std::vector<Cleaning>& cleanings,
                                                        const IntervalSettings& settings);

}  // namespace nivo::soiling
