#pragma once
// The twelve values of the measurement block, listed once: the display field each one fills, what
// it is called where it is shown or written, its unit, its register and how the register's word
// becomes its number and its text. The values panel, the CSV record, nivo-cli's table and JSON,
// and the trend all read this table. Plain constant data, readable from every thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/register_map.h"

namespace nivo {

// Texts of the twelve value fields, one member per display field.
struct MeasurementTexts {
    std::string gC, gD;        // irradiance, W/m²
    std::string iC, iD;        // short-circuit current, A
    std::string SL;            // soiling loss, %
    std::string SR;            // soiling ratio
    std::string normC, normD;  // normalization values
    std::string tC, tD;        // cell temperature (one register, shown in both rows), °C
    std::string tE;            // PCB temperature, °C
    std::string LTO;           // LTO voltage, V

    bool operator==(const MeasurementTexts&) const = default;
};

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
inline constexpr std::size_t kValueCount = 12;

// How a value's number is written: a whole number, a fixed count of decimals, or the shortest
// decimal that reads back as the same number.
enum class ValueForm : uint8_t { Whole, Fixed, Shortest };

struct MeasurementValue {
    Value value;
    std::string_view field;    // the display field it fills: "gC"
    std::string_view caption;  // as people read it: "Clean irradiance"
    std::string_view column;   // CSV column and JSON key: "clean_irradiance_W_m2"
    std::string_view unit;     // as shown after the number: "W/m²"; empty for a plain number
    uint16_t reg;              // its register in the block
    bool isSigned;             // the word is a 16-bit two's-complement number
    double divisor;            // the value is the word over this
    ValueForm form;
    int decimals;  // for ValueForm::Fixed
    std::string MeasurementTexts::*text;
};

inline constexpr std::string_view kUnitIrradiance = "W/m\u00B2";
inline constexpr std::string_view kUnitCurrent = "A";
inline constexpr std::string_view kUnitPercent = "%";
inline constexpr std::string_view kUnitCelsius = "\u00B0C";
inline constexpr std::string_view kUnitVolt = "V";

// clang-format off
inline constexpr std::array<MeasurementValue, kValueCount> kMeasurementValues{{
    {Value::CleanIrradiance, "gC", "Clean irradiance", "clean_irradiance_W_m2", kUnitIrradiance,
     station::kRegIrradianceClean, false, 1.0, ValueForm::Whole, 0, &MeasurementTexts::gC},
    {Value::SoiledIrradiance, "gD", "Soiled irradiance", "soiled_irradiance_W_m2", kUnitIrradiance,
     station::kRegIrradianceSoiled, false, 1.0, ValueForm::Whole, 0, &MeasurementTexts::gD},
    {Value::CleanCurrent, "iC", "Clean current", "clean_current_A", kUnitCurrent,
     station::kRegCurrentClean, false, 1000.0, ValueForm::Fixed, 3, &MeasurementTexts::iC},
    {Value::SoiledCurrent, "iD", "Soiled current", "soiled_current_A", kUnitCurrent,
     station::kRegCurrentSoiled, false, 1000.0, ValueForm::Fixed, 3, &MeasurementTexts::iD},
    {Value::SoilingLoss, "SL", "Soiling loss", "soiling_loss_percent", kUnitPercent,
     station::kRegSoilingLoss, true, 100.0, ValueForm::Shortest, 0, &MeasurementTexts::SL},
    {Value::SoilingRatio, "SR", "Soiling ratio", "soiling_ratio", "",
     station::kRegSoilingRatio, false, 10000.0, ValueForm::Fixed, 4, &MeasurementTexts::SR},
    {Value::CleanNorm, "normC", "Clean normalization", "clean_norm", "",
     station::kRegNormClean, true, 1.0, ValueForm::Whole, 0, &MeasurementTexts::normC},
    {Value::SoiledNorm, "normD", "Soiled normalization", "soiled_norm", "",
     station::kRegNormSoiled, true, 1.0, ValueForm::Whole, 0, &MeasurementTexts::normD},
    {Value::CleanCellTemperature, "tC", "Clean cell temperature", "clean_cell_temperature_C",
     kUnitCelsius, station::kRegTempCell, true, 100.0, ValueForm::Shortest, 0,
     &MeasurementTexts::tC},
    {Value::SoiledCellTemperature, "tD", "Soiled cell temperature", "soiled_cell_temperature_C",
     kUnitCelsius, station::kRegTempCell, true, 100.0, ValueForm::Shortest, 0,
     &MeasurementTexts::tD},
    {Value::PcbTemperature, "tE", "PCB temperature", "pcb_temperature_C", kUnitCelsius,
     station::kRegTempPcb, true, 100.0, ValueForm::Shortest, 0, &MeasurementTexts::tE},
    {Value::LtoVoltage, "LTO", "LTO voltage", "lto_voltage_V", kUnitVolt,
     station::kRegLtoVoltage, false, 1000.0, ValueForm::Fixed, 3, &MeasurementTexts::LTO},
}};
// clang-format on

[[nodiscard]] constexpr const MeasurementValue& measurementValue(Value v) {
    return kMeasurementValues[static_cast<std::size_t>(v)];
}

// The table is in the order of its enum, so measurementValue() is a plain index.
static_assert([] {
    for (std::size_t i = 0; i < kMeasurementValues.size(); ++i) {
        if (static_cast<std::size_t>(kMeasurementValues[i].value) != i) return false;
    }
    return true;
}());

}  // namespace nivo
