/*
 * Words the noon method and formats numbers for the other outputs; whether a longitude is set
 * decides both the text and the key.
 */
#include "core/soiling/output/soiling_texts.h"

#include <cmath>
#include <cstdio>

namespace nivo::soiling {
namespace {

constexpr int kLongitudeDecimals = 2;
// Room for 63 characters and the terminator; snprintf cuts off the rest.
constexpr int kTextRoom = 64;

}  // namespace

std::string fixed(double value, int decimals) {
    char text[kTextRoom];
    // "%.*f" follows the C locale, which this program never changes.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string noonMethodText(const DailySettings& settings) {
    if (!settings.longitude) {
        return "solar noon taken as the irradiance-weighted centre of each day's samples (no "
               "longitude given)";
    }
    // The sign becomes the letter: -8.5 gives "8.50° W", and zero counts as east.
    const double lon = *settings.longitude;
    return "solar noon from longitude " + fixed(std::fabs(lon), kLongitudeDecimals) +
           (lon < 0 ? "\u00B0 W" : "\u00B0 E") + " and the equation of time";
}

std::string noonMethodKey(const DailySettings& settings) {
    return settings.longitude ? "longitude" : "centre";
}

}  // namespace nivo::soiling
