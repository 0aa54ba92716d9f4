#include "synth/clear_sky.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/soiling/method/solar_noon.h"

namespace nivo::synth {
namespace {

constexpr double kSolarConstant = 1353.0;         // W/m² above the atmosphere, as Meinel took it
constexpr double kMeinelBase = 0.7;               // share of the beam that passes one air mass...
constexpr double kMeinelExponent = 0.678;         // ...attenuated as 0.7^(AM^0.678)
constexpr double kDiffuseShare = 0.1;             // of the beam, from the whole sky
constexpr double kMaxDeclination = 23.44;         // degrees
constexpr double kDeclinationOffsetDays = 284.0;  // Cooper's formula
constexpr double kDaysPerYear = 365.0;
constexpr double kDegreesPerHour = 15.0;
constexpr double kMsPerHour = 3600.0 * 1000.0;
constexpr double kMinutesPerHour = 60.0;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kNoonHours = 12.0;

double radians(double degrees) {
    return degrees * std::numbers::pi / kHalfTurnDegrees;
}

}  // namespace

double clearSkyIrradiance(const SynthSite& site, int64_t utcMs) {
    const double day = std::floor(static_cast<double>(utcMs) / soiling::kMsPerDay);
    const double dayOfYear = day -
                             static_cast<double>(soiling::daysFromCivil(
                                 soiling::civilFromDays(static_cast<int32_t>(day)).year, 1, 1)) +
                             1.0;
    const double declination =
        radians(kMaxDeclination * std::sin(2.0 * std::numbers::pi *
                                           (kDeclinationOffsetDays + dayOfYear) / kDaysPerYear));
    // Apparent solar time at the site, in hours from solar noon.
    const double utcHours =
        std::fmod(static_cast<double>(utcMs), static_cast<double>(soiling::kMsPerDay)) / kMsPerHour;
    const double solarHours = utcHours + site.longitude / kDegreesPerHour +
                              soiling::equationOfTimeMinutes(utcMs) / kMinutesPerHour;
    const double hourAngle = radians((solarHours - kNoonHours) * kDegreesPerHour);
    const double latitude = radians(site.latitude);
    const double sinElevation = std::sin(latitude) * std::sin(declination) +
                                std::cos(latitude) * std::cos(declination) * std::cos(hourAngle);
    if (sinElevation <= 0) return 0.0;
    const double airMass = 1.0 / sinElevation;
    const double beam = kSolarConstant * std::pow(kMeinelBase, std::pow(airMass, kMeinelExponent));
    // Tilted by the latitude towards the equator, the cell sees the sun as from the equator.
    const double cosIncidence = std::cos(declination) * std::cos(hourAngle);
    return beam * std::max(cosIncidence, 0.0) + kDiffuseShare * beam * sinElevation;
}

}  // namespace nivo::synth
