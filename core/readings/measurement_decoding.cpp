/*
 * Turns register words into display text. decodeMeasurement walks the value table, valueText picks
 * the form for each entry, and the number helpers all end in toChars, which does not depend on the
 * locale.
 */
#include "core/readings/measurement_decoding.h"

#include <array>
#include <charconv>
#include <cmath>

namespace nivo {
namespace {

// Room for any double in fixed notation: up to 309 integer digits, sign, point and decimals.
constexpr std::size_t kNumberBufferSize = 400;

template <typename... Args>
std::string toChars(Args... args) {
    std::array<char, kNumberBufferSize> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), args...);
    // A number that does not fit the buffer becomes "-". The largest double takes 309 digits,
    // leaving room for 89 decimals after sign and point.
    if (ec != std::errc{}) return kNoValueText;
    return std::string(buf.data(), end);
}

}  // namespace

std::string wholeText(long long value) {
    return toChars(value);
}

std::string fixedText(double value, int decimals) {
    return toChars(value, std::chars_format::fixed, decimals);
}

std::string shortestText(double value) {
    // Fixed notation keeps the shortest round-trip digits but never switches to an exponent.
    std::string text = toChars(value, std::chars_format::fixed);
    // Infinity and NaN have no point either, but must not become "inf.0".
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string valueText(const MeasurementValue& v, uint16_t word) {
    switch (v.form) {
        case ValueForm::Whole:
            return wholeText(v.isSigned ? convertUnsignedToSigned(word) : int(word));
        case ValueForm::Fixed:
            return fixedText(valueOf(v, word), v.decimals);
        case ValueForm::Shortest:
            return shortestText(valueOf(v, word));
    }
    // Reached only when `form` holds none of the listed values.
    return kNoValueText;
}

ValueTexts decodeMeasurement(std::span<const uint16_t> words) {
    // This check comes before any indexing: a shorter block gives "-" everywhere, not a partly
    // filled result.
    if (words.size() < station::kMeasBlockCount) return noMeasurement();
    ValueTexts t;
    for (const MeasurementValue& v : kMeasurementValues)
        t[v.value] = valueText(v, words[v.reg]);
    return t;
}

ValueTexts noMeasurement() {
    ValueTexts t;
    t.texts.fill(kNoValueText);
    return t;
}

}  // namespace nivo
