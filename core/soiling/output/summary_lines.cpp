/*
 * Puts an analysis into lines of plain text for a person to read. summaryLines fixes their order:
 * period, ratio, rate, cleanings, cleaning interval, noon method and rows. Each of these yields a
 * line even when its figure is missing, and the line then says so, so the number of lines does not
 * vary. Values come ready from the analysis and are formatted here with fewer decimals than in the
 * JSON.
 */
#include "core/soiling/output/summary_lines.h"

#include <cctype>
#include <cmath>

#include "core/soiling/civil_day.h"
#include "core/soiling/output/soiling_texts.h"

namespace nivo::soiling {
namespace {

constexpr int kRatioDecimals = 4;
constexpr int kPercentDecimals = 2;
constexpr int kRateDecimals = 3;
constexpr int kDaysDecimals = 1;
constexpr int kEnergyDecimals = 1;
constexpr int kMoneyDecimals = 2;
constexpr double kPercent = 100.0;

std::string cleaningsLine(const Analysis& a) {
    const auto& cleanings = a.cleanings.cleanings;
    if (cleanings.empty()) return "Cleanings: none found";
    // Empty only before the first date, which is how the loop knows to leave out the leading
    // comma.
    std::string days;
    for (const Cleaning& c : cleanings)
        days += (days.empty() ? "" : ", ") + dateText(c.day);
    return "Cleanings: " + std::to_string(cleanings.size()) + ", on " + days;
}

std::string rateLine(const Analysis& a) {
    const Summary& s = a.summary;
    // Unset when combinedRate found no fitted interval.
    if (!s.ratePercentPerDay) {
        return "Soiling rate: not fitted (no interval between cleanings has " +
               std::to_string(a.settings.intervals.minValidDays) + " valid days)";
    }
    // The bounds are read unchecked: summarise sets them together with the rate.
    return "Soiling rate: " +
           rateText(*s.ratePercentPerDay, *s.rateLow, *s.rateHigh, a.settings.intervals.confidence);
}

}  // namespace

// The rate and its bounds are already percentages, while the confidence is a fraction: 0.95 prints
// as "95 % CI", without decimals.
std::string rateText(double rate, double low, double high, double confidence) {
    return fixed(rate, kRateDecimals) + " % a day (" + fixed(confidence * kPercent, 0) + " % CI " +
           fixed(low, kRateDecimals) + " to " + fixed(high, kRateDecimals) + ")";
}

std::string rowsText(const RowCounts& rows) {
    std::string text =
        std::to_string(rows.read) + " read, " + std::to_string(rows.kept()) + " analysed";
    std::string skipped;
    for (const SkipReasonInfo& r : kSkipReasons) {
        const int64_t n = rows.skipped[static_cast<std::size_t>(r.reason)];
        // Reasons that skipped nothing are left out to keep the line short; if none remain, the
        // text ends in ", none skipped".
        if (n > 0)
            skipped += (skipped.empty() ? "" : ", ") + std::to_string(n) + " " + std::string(r.key);
    }
    return text + (skipped.empty() ? ", none skipped" : "; skipped: " + skipped);
}

std::string cleaningIntervalLine(const Summary& s) {
    if (!s.cleaningInterval) {
        // summarise leaves a reason whenever it gives no interval. The fallback serves a Summary
        // that did not pass through it, where both are unset and reading the reason directly would
        // be undefined.
        return "Cleaning interval: not given: " +
               std::string(noCleaningIntervalText(
                   s.noCleaningInterval.value_or(NoCleaningInterval::NoPlantFigures)));
    }
    const CleaningInterval& c = *s.cleaningInterval;
    return "Cleaning interval that pays: every " + fixed(c.days, kDaysDecimals) +
           " days (soiling then costs " + fixed(c.energyLostKWhPerDay, kEnergyDecimals) + " kWh, " +
           fixed(c.moneyLostPerDay, kMoneyDecimals) + " a day on average; with the cleanings " +
           fixed(c.costPerDay, kMoneyDecimals) + " a day)";
}

std::vector<std::string> summaryLines(const Analysis& a) {
    const Summary& s = a.summary;
    std::vector<std::string> lines;
    const auto& days = a.read.days;
    // front and back need at least one day, hence the test. The count is of days with rows, not of
    // the calendar span: rows on the 1st, 2nd and 10th give 3 days.
    lines.push_back(days.empty() ? "Period: no rows"
                                 : "Period: " + dateText(days.front().day) + " to " +
                                       dateText(days.back().day) + ", " + std::to_string(s.days) +
                                       " days, " + std::to_string(s.validDays) + " valid");
    // The loss is set together with the ratio, so testing the ratio covers both.
    lines.push_back(s.soilingRatio
                        ? "Soiling ratio: " + fixed(*s.soilingRatio, kRatioDecimals) +
                              " (soiling loss " + fixed(*s.lossPercent, kPercentDecimals) +
                              " %), weighted by the valid days' insolation"
                        : "Soiling ratio: no valid day");
    lines.push_back(rateLine(a));
    lines.push_back(cleaningsLine(a));
    lines.push_back(cleaningIntervalLine(s));
    std::string noon = noonMethodText(a.settings.daily);
    // The text starts in lower case so that it can also stand inside a sentence; here it opens a
    // line. It is never empty, as front requires, and the cast to unsigned char is needed because
    // toupper is undefined for negative values other than EOF.
    noon.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(noon.front())));
    lines.push_back(noon);
    lines.push_back("Rows: " + rowsText(a.read.rows));
    return lines;
}

}  // namespace nivo::soiling
