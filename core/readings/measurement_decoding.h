#pragma once
// Turning the measurement block into the texts the values panel shows.
// Pure: no widgets, no state.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "station/measurement_values.h"

namespace nivo {

// What the fields show when there are no values to show.
inline constexpr const char* kNoValueText = "-";

// The texts of the values, one for each and found by it.
struct ValueTexts {
    std::array<std::string, kValueCount> texts;

    [[nodiscard]] const std::string& operator[](Value v) const { return texts[indexOf(v)]; }
    [[nodiscard]] std::string& operator[](Value v) { return texts[indexOf(v)]; }
    bool operator==(const ValueTexts&) const = default;
};

// Text forms of a number.
[[nodiscard]] std::string wholeText(long long value);
// `decimals` digits after the point, the double rounded to them.
[[nodiscard]] std::string fixedText(double value, int decimals);
// The shortest decimal that reads back as the same double, always with a point and at least one
// digit after it, never with an exponent (2534/100 -> "25.34", 25.0 -> "25.0").
[[nodiscard]] std::string shortestText(double value);

// The text the values panel shows for a value's word.
[[nodiscard]] std::string valueText(const MeasurementValue& v, uint16_t word);

// The values' texts for the block's words; all "-" unless the block is whole (extra words are
// ignored).
[[nodiscard]] ValueTexts decodeMeasurement(std::span<const uint16_t> words);
// Every value "-".
[[nodiscard]] ValueTexts noMeasurement();

}  // namespace nivo
