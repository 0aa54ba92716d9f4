/*
 * Decides whether a line may join two neighbouring reads, by connection first and then by elapsed
 * time.
 */
#include "trend/trend_breaks.h"

#include <algorithm>

namespace nivo {

bool breaksBetween(const TrendPoint& before, const TrendPoint& after) {
    if (before.connection != after.connection) return true;
    const int64_t interval = std::max(before.intervalMsecs, after.intervalMsecs);
    // At 500 ms, three intervals make 1500, so 2000 applies; at 1000 ms, 3000 does.
    const int64_t longest = std::max(kBreakIntervals * interval, kShortestBreakMsecs);
    return after.msecs - before.msecs > longest;
}

}  // namespace nivo
