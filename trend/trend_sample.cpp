#include "trend/trend_sample.h"

#include <charconv>
#include <limits>
#include <string>

#include "core/readings/measurement_decoding.h"

namespace nivo {
namespace {

// from_chars: the panel's texts always use a ".", whatever the locale.
float numberOf(const std::string& text) {
    float value = 0.0F;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return value;
}

}  // namespace

TrendPoint trendPointOf(int64_t msecs, const MeasurementRead& read) {
    TrendPoint point;
    point.msecs = msecs;
    if (!read.ok) return point;
    const MeasurementTexts texts = decodeMeasurement(read.words);
    point.clean = numberOf(texts.gC);
    point.soiled = numberOf(texts.gD);
    point.ratio = numberOf(texts.SR);
    return point;
}

}  // namespace nivo
