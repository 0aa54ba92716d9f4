#pragma once
// Poll intervals: the offered choices and the reading of a typed one. Pure.
#include <array>
#include <optional>
#include <string_view>

#include "core/clock.h"

namespace nivo {

// The choices offered, in seconds, as the choice box lists them.
inline constexpr std::array<std::string_view, 7> kScanRateTexts{"0.5", "1",  "5",  "10",
                                                                "30",  "60", "120"};
inline constexpr std::string_view kDefaultScanRateText = "5";
inline constexpr Seconds kDefaultScanRate{5.0};

// A typed interval: a decimal number of seconds (blanks around it, an optional sign and an
// exponent allowed, "0.5", " 2 ", "1e2"), finite and above zero. Anything else is no interval:
// "abc", "", "nan", "inf", "1,5", non-ASCII digits, and "0" or negative numbers, which can't
// space reads apart.
[[nodiscard]] std::optional<Seconds> parseScanRate(std::string_view text);

}  // namespace nivo
