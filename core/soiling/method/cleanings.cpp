/*
 * Finds the days on which the soiling ratio jumped up. The valid days are lined up and the changes
 * between neighbours taken; those changes first help to set the threshold and are then tested
 * against it. Invalid days are skipped over, so one change may span several calendar days.
 */
#include "core/soiling/method/cleanings.h"

#include <algorithm>
#include <cmath>

namespace nivo::soiling {
namespace {

constexpr double kLowerQuartile = 0.25;
constexpr double kUpperQuartile = 0.75;

}  // namespace

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Four values and q = 0.25 give 0.75: three quarters of the way from the first to the second.
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    // At q = 1 `below` is already the last index.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double share = at - static_cast<double>(below);
    return values[below] + share * (values[above] - values[below]);
}

CleaningSearch findCleanings(const std::vector<DayValue>& days, const CleaningSettings& settings) {
    std::vector<const DayValue*> valid;
    for (const DayValue& d : days) {
        if (d.valid && d.soilingRatio) valid.push_back(&d);
    }
    std::vector<double> changes;
    for (std::size_t i = 1; i < valid.size(); ++i)
        changes.push_back(*valid[i]->soilingRatio - *valid[i - 1]->soilingRatio);

    CleaningSearch search;
    search.threshold = settings.minRise;
    if (static_cast<int>(changes.size()) >= settings.minChangesForFence) {
        const double q1 = quantile(changes, kLowerQuartile);
        const double q3 = quantile(changes, kUpperQuartile);
        // The fence can only raise the threshold: quartiles of -0.01 and 0.01 with factor 1.5 give
        // 0.04, which replaces a minimum rise of 0.02.
        search.threshold = std::max(search.threshold, q3 + settings.fenceFactor * (q3 - q1));
    }
    for (std::size_t i = 1; i < valid.size(); ++i) {
        if (changes[i - 1] > search.threshold)
            search.cleanings.push_back({valid[i]->day, changes[i - 1]});
    }
    return search;
}

}  // namespace nivo::soiling
