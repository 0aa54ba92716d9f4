#pragma once
// One measurement read as the trend draws it: when, the three values it plots, and what the
// curve's breaks need to know (the polling interval, the connection). A failed read
// is a point whose values are all NaN, so the trend draws a gap there rather than a zero.
// Plain data.
#include <cmath>
#include <cstdint>
#include <limits>

namespace nivo {

struct TrendPoint {
    int64_t msecs = 0;  // wall-clock time, milliseconds since the epoch
    float clean = std::numeric_limits<float>::quiet_NaN();   // clean irradiance, W/m²
    float soiled = std::numeric_limits<float>::quiet_NaN();  // soiled irradiance, W/m²
    float ratio = std::numeric_limits<float>::quiet_NaN();   // soiling ratio
    int64_t intervalMsecs = 0;  // the polling interval the read was made at; 0 when unknown
    uint32_t connection = 0;    // which connection of the run the read came over (0: none yet)

    [[nodiscard]] bool isGap() const {
        return std::isnan(clean) && std::isnan(soiled) && std::isnan(ratio);
    }
};

}  // namespace nivo
