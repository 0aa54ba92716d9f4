#pragma once
// The values of the measurement block (kValueCount of them), listed once: what each one is called
// where it is shown or written, its unit, its register and how the register's word becomes its
// number and its text. `Value` is their one key: the values panel, the CSV record, nivo-cli's table
// and JSON, the trend, the report and the simulator all go by it. Plain constant data, readable
// from every thread.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "station/register_map.h"

namespace nivo {

// The values, in the order the CSV record and the JSON object list them.
enum class Value : uint8_t {
    CleanIrradiance,
    SoiledIrradiance,
    CleanCurrent,
    SoiledCurrent,
    SoilingLoss,
    SoilingRatio,
    CleanNorm,
    SoiledNorm,
    CleanCellTemperature,
    SoiledCellTemperature,
    PcbTemperature,
    LtoVoltage,
};
// Counted up to the last value: a value added after it moves this too.
inline constexpr std::size_t kValueCount = static_cast<std::size_t>(Value::LtoVoltage) + 1;

[[nodiscard]] constexpr std::size_t indexOf(Value v) {
    return static_cast<std::size_t>(v);
}

// How a value's number is written: a whole number, a fixed count of decimals, or the shortest
// decimal that reads back as the same number.
enum class ValueForm : uint8_t { Whole, Fixed, Shortest };

struct MeasurementValue {
    Value value;
    std::string_view caption;  // as people read it: "Clean irradiance"
    std::string_view column;   // CSV column and JSON key: "clean_irradiance_W_m2"
    std::string_view unit;     // as shown after the number: "W/m²"; empty for a plain number
    uint16_t reg;              // its register in the block
    bool isSigned;             // the word is a 16-bit two's-complement number
    double divisor;            // the value is the word over this
    ValueForm form;
    int decimals;  // for ValueForm::Fixed
};

inline constexpr std::string_view kUnitIrradiance = "W/m\u00B2";
inline constexpr std::string_view kUnitCurrent = "A";
inline constexpr std::string_view kUnitPercent = "%";
inline constexpr std::string_view kUnitCelsius = "\u00B0C";
inline constexpr std::string_view kUnitVolt = "V";

// clang-format off
inline constexpr std::array<MeasurementValue, kValueCount> kMeasurementValues{{
    {Value::CleanIrradiance, "Clean irradiance", "clean_irradiance_W_m2", kUnitIrradiance,
     station::kRegIrradianceClean, false, 1.0, ValueForm::Whole, 0},
    {Value::SoiledIrradiance, "Soiled irradiance", "soiled_irradiance_W_m2", kUnitIrradiance,
     station::kRegIrradianceSoiled, false, 1.0, ValueForm::Whole, 0},
    {Value::CleanCurrent, "Clean current", "clean_current_A", kUnitCurrent,
     station::kRegCurrentClean, false, 1000.0, ValueForm::Fixed, 3},
    {Value::SoiledCurrent, "Soiled current", "soiled_current_A", kUnitCurrent,
     station::kRegCurrentSoiled, false, 1000.0, ValueForm::Fixed, 3},
    {Value::SoilingLoss, "Soiling loss", "soiling_loss_percent", kUnitPercent,
     station::kRegSoilingLoss, true, 100.0, ValueForm::Shortest, 0},
    {Value::SoilingRatio, "Soiling ratio", "soiling_ratio", "",
     station::kRegSoilingRatio, false, 10000.0, ValueForm::Fixed, 4},
    {Value::CleanNorm, "Clean normalization", "clean_norm", "",
     station::kRegNormClean, true, 1.0, ValueForm::Whole, 0},
    {Value::SoiledNorm, "Soiled normalization", "soiled_norm", "",
     station::kRegNormSoiled, true, 1.0, ValueForm::Whole, 0},
    {Value::CleanCellTemperature, "Clean cell temperature", "clean_cell_temperature_C",
     kUnitCelsius, station::kRegTempCell, true, 100.0, ValueForm::Shortest, 0},
    {Value::SoiledCellTemperature, "Soiled cell temperature", "soiled_cell_temperature_C",
     kUnitCelsius, station::kRegTempCell, true, 100.0, ValueForm::Shortest, 0},
    {Value::PcbTemperature, "PCB temperature", "pcb_temperature_C", kUnitCelsius,
     station::kRegTempPcb, true, 100.0, ValueForm::Shortest, 0},
    {Value::LtoVoltage, "LTO voltage", "lto_voltage_V", kUnitVolt,
     station::kRegLtoVoltage, false, 1000.0, ValueForm::Fixed, 3},
}};
// clang-format on

[[nodiscard]] constexpr const MeasurementValue& measurementValue(Value v) {
    return kMeasurementValues[indexOf(v)];
}

// The table is in the order of its enum, so measurementValue() is a plain index, and a value
// left out of the table leaves a row of the wrong value behind.
static_assert([] {
    for (std::size_t i = 0; i < kMeasurementValues.size(); ++i) {
        if (indexOf(kMeasurementValues[i].value) != i) return false;
    }
    return true;
}());
// Every value lies in the block that a measurement read asks for.
static_assert([] {
    for (const MeasurementValue& v : kMeasurementValues) {
        if (v.reg < station::kMeasBlockStart ||
            v.reg >= station::kMeasBlockStart + station::kMeasBlockCount) {
            return false;
        }
    }
    return true;
}());

// A word above 32767 read as a 16-bit two's-complement number.
[[nodiscard]] constexpr int convertUnsignedToSigned(uint16_t word) {
    constexpr int kSignedMax = 32767;
    constexpr int kWordRange = 65536;
    return word > kSignedMax ? int(word) - kWordRange : int(word);
}

// The number a value's word stands for, in its unit.
[[nodiscard]] constexpr double valueOf(const MeasurementValue& v, uint16_t word) {
    const int number = v.isSigned ? convertUnsignedToSigned(word) : int(word);
    return number / v.divisor;
}

// The word that stands for `number` (in the value's unit), rounded to the nearest step the word
// can express; what a station writes into the register.
[[nodiscard]] inline uint16_t wordOf(const MeasurementValue& v, double number) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(number * v.divisor)));
}

}  // namespace nivo
