#pragma once
// Turning the measurement block (registers 0..10) into the texts the values panel shows.
// Pure: no widgets, no state.
#include <cstdint>
#include <span>
#include <string>

#include "core/readings/measurement_values.h"

namespace nivo {

// What the fields show when there are no values to show.
inline constexpr const char* kNoValueText = "-";

// A word above 32767 read as a 16-bit two's-complement number.
[[nodiscard]] constexpr int convertUnsignedToSigned(uint16_t word) {
    constexpr int kSignedMax = 32767;
    constexpr int kWordRange = 65536;
    return word > kSignedMax ? int(word) - kWordRange : int(word);
}

// Text forms of a number.
[[nodiscard]] std::string wholeText(long long value);
// `decimals` digits after the point, the double rounded to them.
[[nodiscard]] std::string fixedText(double value, int decimals);
// The shortest decimal that reads back as the same double, always with a point and at least one
// digit after it, never with an exponent (2534/100 -> "25.34", 25.0 -> "25.0").
[[nodiscard]] std::string shortestText(double value);

// A value's number from its register's word, and the text the values panel shows for it.
[[nodiscard]] double valueOf(const MeasurementValue& v, uint16_t word);
[[nodiscard]] std::string valueText(const MeasurementValue& v, uint16_t word);

// The twelve texts for the block's words; all "-" unless there are at least 11 words (extra
// words are ignored).
[[nodiscard]] MeasurementTexts decodeMeasurement(std::span<const uint16_t> words);
// All twelve fields "-".
[[nodiscard]] MeasurementTexts noMeasurement();

}  // namespace nivo
