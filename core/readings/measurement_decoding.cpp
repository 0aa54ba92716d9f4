#include "core/readings/measurement_decoding.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/register_map.h"

namespace nivo {
namespace {

// Room for any double in fixed notation: up to 309 integer digits, sign, point and decimals.
constexpr std::size_t kNumberBufferSize = 400;

constexpr double kCurrentScale = 1000.0;  // mA -> A
constexpr double kHundredths = 100.0;     // soiling loss and temperatures
constexpr double kRatioScale = 10000.0;   // soiling ratio
constexpr double kVoltageScale = 1000.0;  // mV -> V
constexpr int kCurrentDecimals = 3;
constexpr int kRatioDecimals = 4;
constexpr int kVoltageDecimals = 3;

template <typename... Args>
std::string toChars(Args... args) {
    std::array<char, kNumberBufferSize> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), args...);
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
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

MeasurementTexts decodeMeasurement(std::span<const uint16_t> words) {
    if (words.size() < station::kMeasBlockCount) return noMeasurement();
    const auto w = [&](uint16_t reg) { return words[reg]; };
    const auto s = [&](uint16_t reg) { return convertUnsignedToSigned(words[reg]); };
    using namespace station;

    MeasurementTexts t;
    t.gC = wholeText(w(kRegIrradianceClean));
    t.gD = wholeText(w(kRegIrradianceSoiled));
    t.iC = fixedText(w(kRegCurrentClean) / kCurrentScale, kCurrentDecimals);
    t.iD = fixedText(w(kRegCurrentSoiled) / kCurrentScale, kCurrentDecimals);
    t.SL = shortestText(s(kRegSoilingLoss) / kHundredths);
    t.SR = fixedText(w(kRegSoilingRatio) / kRatioScale, kRatioDecimals);
    t.normC = wholeText(s(kRegNormClean));
    t.normD = wholeText(s(kRegNormSoiled));
    t.tC = shortestText(s(kRegTempCell) / kHundredths);
    t.tD = t.tC;
    t.tE = shortestText(s(kRegTempPcb) / kHundredths);
    t.LTO = fixedText(w(kRegLtoVoltage) / kVoltageScale, kVoltageDecimals);
    return t;
}

MeasurementTexts noMeasurement() {
    const std::string dash = kNoValueText;
    return {dash, dash, dash, dash, dash, dash, dash, dash, dash, dash, dash, dash};
}

}  // namespace nivo
