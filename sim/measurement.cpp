#include "sim/measurement.h"

#include <cmath>
#include <numbers>

#include "core/register_map.h"

namespace nivo::sim {
namespace {

using namespace nivo::station;

// Periods long enough that two reads a poll interval apart look alike, short enough that a
// person watching the program sees the values move.
constexpr double kIrradiancePeriodS = 600;
constexpr double kSoilingPeriodS = 1800;
constexpr double kTemperaturePeriodS = 900;
constexpr double kVoltagePeriodS = 1200;

constexpr double kIrradianceMean = 900;  // W/m², swinging over 820..980
constexpr double kIrradianceSwing = 80;
constexpr double kSoilingRatioMean = 0.95;  // the soiled cell sees 93..97 % of the light
constexpr double kSoilingRatioSwing = 0.02;
constexpr double kCurrentPerIrradiance = 0.15;  // mA per W/m² of a small reference cell
constexpr double kCellTempMean = 2500;          // 0.01 °C
constexpr double kCellTempSwing = 300;
constexpr double kPcbTempMean = 2800;  // 0.01 °C, the electronics run warmer
constexpr double kPcbTempSwing = 200;
constexpr double kLtoMean = 2450;  // mV, an LTO cell near its nominal 2.4 V
constexpr double kLtoSwing = 50;
constexpr double kPercentScale = 100 * 100;  // soiling loss in 0.01 %
constexpr double kRatioScale = 10000;        // soiling ratio in 0.0001

double wave(double elapsedS, double periodS) {
    return std::sin(2 * std::numbers::pi * elapsedS / periodS);
}

uint16_t word(double v) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
}

}  // namespace

uint16_t measuredWord(uint16_t reg, std::chrono::duration<double> elapsed) {
    const double t = elapsed.count();
    const double clean = kIrradianceMean + kIrradianceSwing * wave(t, kIrradiancePeriodS);
    const double ratio = kSoilingRatioMean + kSoilingRatioSwing * wave(t, kSoilingPeriodS);
    const double soiled = clean * ratio;
    switch (reg) {
        case kRegIrradianceClean:
            return word(clean);
        case kRegIrradianceSoiled:
            return word(soiled);
        case kRegCurrentClean:
            return word(clean * kCurrentPerIrradiance);
        case kRegCurrentSoiled:
            return word(soiled * kCurrentPerIrradiance);
        case kRegSoilingLoss:
            return word((1 - ratio) * kPercentScale);
        case kRegSoilingRatio:
            return word(ratio * kRatioScale);
        case kRegTempCell:
            return word(kCellTempMean + kCellTempSwing * wave(t, kTemperaturePeriodS));
        case kRegTempPcb:
            return word(kPcbTempMean + kPcbTempSwing * wave(t, kTemperaturePeriodS));
        case kRegLtoVoltage:
            return word(kLtoMean + kLtoSwing * wave(t, kVoltagePeriodS));
        default:
            return 0;
    }
}

}  // namespace nivo::sim
