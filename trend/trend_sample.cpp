#include "trend/trend_sample.h"

#include "station/measurement_values.h"

namespace nivo {
namespace {

// The number whose text the values panel shows for the value.
float numberOf(const MeasurementRead& read, Value value) {
    const MeasurementValue& v = measurementValue(value);
    return static_cast<float>(valueOf(v, read.words[v.reg]));
}

}  // namespace

TrendPoint trendPointOf(int64_t msecs, const MeasurementRead& read) {
    TrendPoint point;
    point.msecs = msecs;
    if (!read.ok || read.words.size() < station::kMeasBlockCount) return point;
    point.clean = numberOf(read, Value::CleanIrradiance);
    point.soiled = numberOf(read, Value::SoiledIrradiance);
    point.ratio = numberOf(read, Value::SoilingRatio);
    return point;
}

}  // namespace nivo
