#include "core/soiling/method/solar_noon.h"

#include <cmath>
#include <numbers>

#include "core/soiling/civil_day.h"

namespace nivo::soiling {
namespace {

// Julian days: the Unix epoch's, and J2000.0's, and days per Julian century.
constexpr double kJulianDayAtUnixEpoch = 2440587.5;
constexpr double kJ2000 = 2451545.0;
constexpr double kDaysPerCentury = 36525.0;

// The Sun's mean longitude and mean anomaly (degrees), the eccentricity of the Earth's orbit
// and the mean obliquity of the ecliptic (degrees), as polynomials in Julian centuries T.
constexpr double kL0[] = {280.46646, 36000.76983, 0.0003032};
constexpr double kM[] = {357.52911, 35999.05029, -0.0001537};
constexpr double kE[] = {0.016708634, -0.000042037, -0.0000001267};
constexpr double kObliquity[] = {23.439291, -0.0130042};

constexpr double kMinutesPerDegree = 4.0;  // the Earth turns a degree in four minutes
constexpr double kDegreesPerHour = 15.0;
constexpr double kMsPerMinute = 60.0 * 1000.0;
constexpr int64_t kNoonMs = 12 * 3600 * 1000LL;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

double poly(const double (&c)[3], double t) {
    return c[0] + t * (c[1] + t * c[2]);
}

}  // namespace

double equationOfTimeMinutes(int64_t utcMs) {
    const double julianDay =
        static_cast<double>(utcMs) / static_cast<double>(kMsPerDay) + kJulianDayAtUnixEpoch;
    const double t = (julianDay - kJ2000) / kDaysPerCentury;
    const double l0 = radians(std::fmod(poly(kL0, t), 360.0));
    const double m = radians(std::fmod(poly(kM, t), 360.0));
    const double e = poly(kE, t);
    const double epsilon = radians(kObliquity[0] + kObliquity[1] * t);
    const double y = std::pow(std::tan(epsilon / 2.0), 2);
    const double eot = y * std::sin(2.0 * l0) - 2.0 * e * std::sin(m) +
                       4.0 * e * y * std::sin(m) * std::cos(2.0 * l0) -
                       0.5 * y * y * std::sin(4.0 * l0) - 1.25 * e * e * std::sin(2.0 * m);
    return eot * 180.0 / std::numbers::pi * kMinutesPerDegree;
}

int64_t solarNoonUtcMs(int32_t day, double longitudeDeg) {
    // Mean noon at the longitude, then the equation of time there (it changes by under half a
    // minute a day, so once is enough).
    const double meanNoon = static_cast<double>(int64_t{day} * kMsPerDay + kNoonMs) -
                            longitudeDeg / kDegreesPerHour * 60.0 * kMsPerMinute;
    const double eot = equationOfTimeMinutes(static_cast<int64_t>(meanNoon));
    return static_cast<int64_t>(std::llround(meanNoon - eot * kMsPerMinute));
}

}  // namespace nivo::soiling
