#pragma once
// The measured values over a run's answered reads: least, mean, greatest and the last, with the
// texts the values panel would show for them. Pure.
#include <vector>

#include "core/report/report_data.h"

namespace nivo::report {

[[nodiscard]] std::vector<ValueSummary> summarizeValues(const std::vector<ReadSample>& reads);

// The summary of one value; the vector holds one per value in the table's order.
[[nodiscard]] const ValueSummary& summaryOf(const std::vector<ValueSummary>& values, Value v);

}  // namespace nivo::report
