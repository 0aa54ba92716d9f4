#pragma once
// A measurement read as a trend point: the values are the values panel's own texts read back as
// numbers, so the trend plots what the panel showed; a failed read, or a text of "-", is NaN.
// Pure.
#include <cstdint>

#include "core/link/measurement_read.h"
#include "trend/trend_point.h"

namespace nivo {

[[nodiscard]] TrendPoint trendPointOf(int64_t msecs, const MeasurementRead& read);

}  // namespace nivo
