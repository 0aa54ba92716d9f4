#pragma once
// Where a trend curve breaks although both reads around the spot succeeded: where no read came
// for longer than a few polling intervals (the reading was stopped, the link hung), and where
// the reads come from another connection (another station, or the same one after a
// disconnect). A line across such a spot would draw values nobody read.
// Pure.
#include <cstdint>

#include "trend/trend_point.h"

namespace nivo {

// A curve breaks where two reads are further apart than this many polling intervals...
inline constexpr int64_t kBreakIntervals = 3;
// ...and never for a gap shorter than this, so that a fast poll's jitter breaks nothing.
inline constexpr int64_t kShortestBreakMsecs = 2000;

// Whether the curve breaks between `before` and the next read, `after`. The interval in force
// is the longer of the two reads' intervals: a read polled at a slow rate is never cut off from
// the one before just because the rate was changed in between.
[[nodiscard]] bool breaksBetween(const TrendPoint& before, const TrendPoint& after);

}  // namespace nivo
