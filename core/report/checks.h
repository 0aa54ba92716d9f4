#pragma once
// The checks of a commissioning report: each gives pass, warn or fail with the figure that
// decided it. One table (checks.cpp) holds them with their thresholds beside them; README's
// commissioning section explains each. They are indicative, and the report says so.
// Pure.
#include <string_view>
#include <vector>

#include "core/report/report_data.h"

namespace nivo::report {

inline constexpr std::string_view kIndicativeNote =
    "These checks are indicative: they show that the station answered and that its readings "
    "were plausible during the run. They do not calibrate the cells.";

// Every check of the table judged on the report's data (all but its checks and verdict).
[[nodiscard]] std::vector<CheckResult> evaluateChecks(const Report& report);

// The worst verdict of the checks; pass for none.
[[nodiscard]] Verdict worstVerdict(const std::vector<CheckResult>& checks);

// "pass", "warn", "fail" (JSON); "PASS", "WARN", "FAIL" (people).
[[nodiscard]] std::string_view verdictKey(Verdict v);
[[nodiscard]] std::string_view verdictLabel(Verdict v);

}  // namespace nivo::report
