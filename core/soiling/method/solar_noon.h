#pragma once
// Solar noon at a longitude: 12:00 local mean solar time, corrected by the equation of time. The
// equation of time is the series in the Sun's mean longitude and anomaly, the Earth's orbital
// eccentricity and the obliquity (Smart's series, as Meeus gives it for low accuracy): within
// a few seconds of the exact value for dates of this century, far below what a window of hours
// around noon can tell.
// Pure, any thread.
#include <cstdint>

namespace nivo::soiling {

// Apparent solar time minus mean solar time, in minutes, at a moment (ms since 1970 UTC).
[[nodiscard]] double equationOfTimeMinutes(int64_t utcMs);

// The moment of solar noon (ms since 1970 UTC) on the calendar day `day` (days since
// 1970-01-01) at `longitudeDeg` degrees east (west negative).
[[nodiscard]] int64_t solarNoonUtcMs(int32_t day, double longitudeDeg);

}  // namespace nivo::soiling
