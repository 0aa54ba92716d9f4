#pragma once
// Texts the window, the JSON and nivo-cli say alike about how a summary was made.
// Pure, any thread.
#include <string>

#include "core/soiling/soiling_settings.h"

namespace nivo::soiling {

// How solar noon was found: "solar noon from longitude 8.50° E and the equation of time" or
// "solar noon taken as the irradiance-weighted centre of each day's samples (no longitude
// given)".
[[nodiscard]] std::string noonMethodText(const DailySettings& settings);
// The JSON's word for it: "longitude" or "centre".
[[nodiscard]] std::string noonMethodKey(const DailySettings& settings);

// A number with a fixed count of decimals, "." whatever the locale.
[[nodiscard]] std::string fixed(double value, int decimals);

}  // namespace nivo::soiling
