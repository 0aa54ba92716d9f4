#pragma once
// The soiling summary as text for a terminal: the days, the cleanings, the intervals and the
// summary's lines (the window's own).
// Pure.
#include <string>

#include "core/soiling/analysis.h"

namespace nivo::cli {

[[nodiscard]] std::string soilingTable(const soiling::Analysis& analysis);

}  // namespace nivo::cli
