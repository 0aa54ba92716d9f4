#pragma once
// Thinning a series for the screen: at most a few points per pixel column, whatever the number
// of reads, so a day of data draws as fast as five minutes. Each column keeps its lowest and its
// highest value (in the order they came), so spikes stay visible; a gap (a failed read) inside
// the range stays a gap. Pure: no state, no widgets.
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

// Which of a trend point's values a series draws.
using TrendValue = float TrendPoint::*;

// The points of `points` (sorted by time) from `fromMsecs` to `toMsecs` inclusive, thinned to
// `columns` equal columns of time: per column and per run between gaps, the lowest and the
// highest value; one gap point where reads failed. A point whose chosen value is NaN while the
// read itself succeeded (the panel shows "-") is a gap too.
[[nodiscard]] std::vector<ThinPoint> thinToColumns(std::span<const TrendPoint> points,
                                                   TrendValue value, int64_t fromMsecs,
                                                   int64_t toMsecs, int columns);

}  // namespace nivo
