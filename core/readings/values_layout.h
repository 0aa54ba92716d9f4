#pragma once
// How the measured values are laid out for people, written once: the column headings, then the rows
// with their captions and the values in their columns, with a rule between the groups. The values
// panel builds its grid from it and nivo-cli's table prints it. Plain constant data, readable
// from every thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "station/measurement_values.h"

namespace nivo {

inline constexpr std::size_t kValueColumns = 4;

// Above the value columns; the caption column has no heading.
inline constexpr std::array<std::string_view, kValueColumns> kValueColumnHeadings{
    "Irradiance", "Short Circuit", "Temp Cell", "Norm. Values"};

struct ValuesRow {
    std::string_view caption;
    std::array<Value, kValueColumns> cells;
    uint8_t cellCount;  // the values of the first columns; the columns after them stay empty
    bool ruleAbove;     // a separator between this row and the one above

    [[nodiscard]] constexpr std::span<const Value> values() const {
        return std::span<const Value>(cells).first(cellCount);
    }
};

// clang-format off
inline constexpr std::array<ValuesRow, 6> kValuesRows{{
    {"Clean Cell", {Value::CleanIrradiance, Value::CleanCurrent, Value::CleanCellTemperature,
                    Value::CleanNorm}, 4, false},
    {"Soiled Cell", {Value::SoiledIrradiance, Value::SoiledCurrent, Value::SoiledCellTemperature,
                     Value::SoiledNorm}, 4, false},
    {"Soiling Loss", {Value::SoilingLoss}, 1, true},
    {"Soiling Ratio", {Value::SoilingRatio}, 1, false},
    {"Temp PCB", {Value::PcbTemperature}, 1, true},
    {"LTO Voltage", {Value::LtoVoltage}, 1, false},
}};
// clang-format on

// Every value is shown exactly once.
static_assert([] {
    std::array<int, kValueCount> seen{};
    for (const ValuesRow& row : kValuesRows) {
        if (row.cellCount < 1 || row.cellCount > kValueColumns) return false;
        for (Value v : row.values())
            ++seen[indexOf(v)];
    }
    for (int n : seen) {
        if (n != 1) return false;
    }
    return true;
}());

}  // namespace nivo
