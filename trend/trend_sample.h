#pragma once
// A measurement read as a trend point: the numbers the values panel shows as text, so the trend
// plots what the panel showed; a failed read, or one without a whole block, is NaN.
// Pure.
#include <cstdint>

#include "core/link/measurement_read.h"
#include "trend/trend_point.h"

namespace nivo {

[[nodiscard]] TrendPoint trendPointOf(int64_t msecs, const MeasurementRead& read);

}  // namespace nivo
