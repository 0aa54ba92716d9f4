#pragma once
// The summary as lines of text for people: the window shows them and nivo-cli's table prints
// them, so both say the same.
// Pure, any thread.
#include <string>
#include <vector>

#include "core/soiling/analysis.h"

namespace nivo::soiling {

// Period, soiling ratio and loss, rate, cleanings, the cleaning interval, solar noon, rows.
[[nodiscard]] std::vector<std::string> summaryLines(const Analysis& analysis);
// "43200 read, 43190 analysed; skipped: 9 cut_short, 1 duplicate".
[[nodiscard]] std::string rowsText(const RowCounts& rows);
// The cleaning interval that pays, or why it is not given.
[[nodiscard]] std::string cleaningIntervalLine(const Summary& summary);
// A rate in % a day with its interval: "-0.301 % a day (95 % CI -0.305 to -0.297)".
[[nodiscard]] std::string rateText(double rate, double low, double high, double confidence);

}  // namespace nivo::soiling
