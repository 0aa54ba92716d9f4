#include "sim/measurement.h"

#include <cmath>
#include <numbers>

#include "station/measurement_values.h"

namespace nivo::sim {
namespace {

// Periods long enough that two reads a poll interval apart look alike, short enough that a
// person watching the program sees the values move.
constexpr double kIrradiancePeriodS = 600;
constexpr double kSoilingPeriodS = 1800;
constexpr double kTemperaturePeriodS = 900;
constexpr double kVoltagePeriodS = 1200;

// Each value in its own unit, as the table of values gives it.
constexpr double kIrradianceMean = 900;  // W/m², swinging over 820..980
constexpr double kIrradianceSwing = 80;
constexpr double kSoilingRatioMean = 0.95;  // the soiled cell sees 93..97 % of the light
constexpr double kSoilingRatioSwing = 0.02;
constexpr double kCurrentPerIrradiance = 0.00015;  // A per W/m² of a small reference cell
constexpr double kCellTempMean = 25;               // °C
constexpr double kCellTempSwing = 3;
constexpr double kPcbTempMean = 28;  // °C, the electronics run warmer
constexpr double kPcbTempSwing = 2;
constexpr double kLtoMean = 2.45;  // V, an LTO cell near its nominal 2.4 V
constexpr double kLtoSwing = 0.05;
constexpr double kPercent = 100;

double wave(double elapsedS, double periodS) {
    return std::sin(2 * std::numbers::pi * elapsedS / periodS);
}

}  // namespace

uint16_t measuredWord(uint16_t reg, std::chrono::duration<double> elapsed) {
    const double t = elapsed.count();
    const double clean = kIrradianceMean + kIrradianceSwing * wave(t, kIrradiancePeriodS);
    const double ratio = kSoilingRatioMean + kSoilingRatioSwing * wave(t, kSoilingPeriodS);
    const double soiled = clean * ratio;
    const auto number = [&](Value value) -> double {
        switch (value) {
            case Value::CleanIrradiance:
                return clean;
            case Value::SoiledIrradiance:
                return soiled;
            case Value::CleanCurrent:
                return clean * kCurrentPerIrradiance;
            case Value::SoiledCurrent:
                return soiled * kCurrentPerIrradiance;
            case Value::SoilingLoss:
                return (1 - ratio) * kPercent;
            case Value::SoilingRatio:
                return ratio;
            case Value::CleanCellTemperature:
            case Value::SoiledCellTemperature:
                return kCellTempMean + kCellTempSwing * wave(t, kTemperaturePeriodS);
            case Value::PcbTemperature:
                return kPcbTempMean + kPcbTempSwing * wave(t, kTemperaturePeriodS);
            case Value::LtoVoltage:
                return kLtoMean + kLtoSwing * wave(t, kVoltagePeriodS);
            case Value::CleanNorm:
            case Value::SoiledNorm:
                break;  // stored settings, not measured
        }
        return 0;
    };
    for (const MeasurementValue& v : kMeasurementValues) {
        if (v.reg == reg) return wordOf(v, number(v.value));
    }
    return 0;
}

}  // namespace nivo::sim
