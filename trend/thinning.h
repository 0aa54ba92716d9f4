#pragma once
// Thinning a series for the screen: at most a few points per pixel column, whatever the number
// of reads, so a day of data draws as fast as five minutes. Each column keeps its lowest and its
// highest good value (in the order they came), so spikes stay visible. A curve breaks where a
// column holds reads but no good one: shorter failures, inside a column that also holds good
// reads, are shown as failure marks instead, one per column, so that a line failing a third of
// its reads stays one line rather than thousands. It also breaks where no read came for a while
// or the connection changed (trend_breaks.h). Pure: no state, no widgets.
#include <cstdint>
#include <span>
#include <vector>

#include "trend/trend_point.h"

namespace nivo {

// One drawn point; y is NaN for a gap (the line breaks there).
struct ThinPoint {
    int64_t msecs = 0;
    double y = 0.0;
};

// Which value of a trend point a series draws.
using TrendValue = float TrendPoint::*;

// The column, of `columns` equal columns of time from `fromMsecs` to `toMsecs` inclusive, that
// `msecs` falls in (0 for the first; `toMsecs` itself is in the last).
[[nodiscard]] int trendColumn(int64_t msecs, int64_t fromMsecs, int64_t toMsecs, int columns);

// The points of `points` (sorted by time) from `fromMsecs` to `toMsecs` inclusive, thinned to
// `columns` columns: per column the lowest and the highest good value, and one gap point (at
// its first read) for a column whose reads all failed. A read whose chosen value is NaN while
// the read itself succeeded (the panel shows "-") is no good value either. Columns without any
// read are bridged, unless the reads on either side are apart by a break (breaksBetween): there
// a gap point comes between them, even inside one column.
[[nodiscard]] std::vector<ThinPoint> thinToColumns(std::span<const TrendPoint> points,
                                                   TrendValue value, int64_t fromMsecs,
                                                   int64_t toMsecs, int columns);

// Where failed reads are marked: the time of the first failed read in each column that holds
// one, in time order.
[[nodiscard]] std::vector<int64_t> failureMarks(std::span<const TrendPoint> points,
                                                int64_t fromMsecs, int64_t toMsecs, int columns);

}  // namespace nivo
