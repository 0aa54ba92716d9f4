#pragma once
// The daily values as CSV, `date,soiling_ratio,insolation_Wh_m2,valid`: the daily
// insolation-weighted shape that RdTools' soiling_srr takes. Dates and numbers only, CRLF line
// ends as the recording has them; a day without a kept sample has an empty soiling ratio.
// Pure, any thread.
#include <string>

#include "core/soiling/analysis.h"

namespace nivo::soiling {

[[nodiscard]] std::string dailyCsv(const Analysis& analysis);

}  // namespace nivo::soiling
