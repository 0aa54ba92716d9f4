/*
 * Lays a finished soiling analysis out as plain text in four sections: days, cleanings, intervals
 * and summary. Rows of the first three are formatted by line() with fixed column widths, while the
 * summary's lines are taken ready-made from summaryLines. Nothing is computed here beyond scaling
 * rates to percent.
 */
#include "cli/commands/soiling_table.h"

#include <cstdio>

#include "core/soiling/civil_day.h"
#include "core/soiling/output/soiling_texts.h"
#include "core/soiling/output/summary_lines.h"

namespace nivo::cli {
namespace {

using soiling::fixed;

constexpr int kRatioDecimals = 4;
constexpr int kInsolationDecimals = 0;
constexpr double kPercent = 100.0;
constexpr int kLineRoom = 256;

// A dash marks a value the analysis does not have, so it cannot be mistaken for a ratio of 0.
std::string optionalText(const std::optional<double>& v, int decimals) {
    return v ? fixed(*v, decimals) : "-";
}

// snprintf cuts a row at 255 characters, and the newline is added afterwards, so a cut row still
// ends its line. The arguments pass through C varargs: strings must come as c_str() and numbers
// must match their format exactly.
template <class... Args>
std::string line(const char* format, Args... args) {
    char text[kLineRoom];
    std::snprintf(text, sizeof text, format, args...);
    return std::string(text) + "\n";
}

}  // namespace

std::string soilingTable(const soiling::Analysis& a) {
    std::string t = "Days\n";
    // The header's widths are those of the rows below; change both together or the columns drift
    // apart.
    t += line("%-10s  %13s  %16s  %7s  %5s  %13s", "date", "soiling_ratio", "insolation_Wh_m2",
              "samples", "valid", "current_ratio");
    for (const soiling::DayValue& d : a.read.days) {
        t += line("%-10s  %13s  %16s  %7lld  %5s  %13s", soiling::dateText(d.day).c_str(),
                  optionalText(d.soilingRatio, kRatioDecimals).c_str(),
                  fixed(d.insolationWhM2, kInsolationDecimals).c_str(),
                  static_cast<long long>(d.samples), d.valid ? "yes" : "no",
                  optionalText(d.currentRatio, kRatioDecimals).c_str());
    }
    t += "\nCleanings\n";
    if (a.cleanings.cleanings.empty()) t += "none\n";
    for (const soiling::Cleaning& c : a.cleanings.cleanings)
        t += line("%-10s  rise %s", soiling::dateText(c.day).c_str(),
                  fixed(c.rise, kRatioDecimals).c_str());
    t += "\nIntervals\n";
    t += line("%-10s  %-10s  %10s  %s", "start", "end", "valid_days", "rate");
    for (const soiling::SoilingInterval& i : a.intervals) {
        // Slopes are fractions per day and are shown as percent: -0.0005 becomes -0.05. An
        // interval without a fit gets the reason in place of a rate, with the minimum taken from
        // the settings the analysis used.
        const std::string rate =
            i.fitted ? soiling::rateText(i.slopePerDay * kPercent, i.slopeLow * kPercent,
                                         i.slopeHigh * kPercent, a.settings.intervals.confidence)
                     : "not fitted: fewer than " +
                           std::to_string(a.settings.intervals.minValidDays) + " valid days";
        t += line("%-10s  %-10s  %10d  %s", soiling::dateText(i.start).c_str(),
                  soiling::dateText(i.end).c_str(), i.validDays, rate.c_str());
    }
    t += "\nSummary\n";
    for (const std::string& l : soiling::summaryLines(a))
        t += l + "\n";
    return t;
}

}  // namespace nivo::cli
