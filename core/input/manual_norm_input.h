#pragma once
// The check of a manual normalization value and the texts built from it. Pure.
#include <QString>
#include <cstdint>
#include <variant>

#include "core/input/input_error.h"

namespace nivo {

// A whole number from -30 to +30, or the warning to show.
[[nodiscard]] std::variant<int, InputError> manualNormValueFromInput(const QString& text);

// "Clean" for register 6, "Soiled" for register 7.
[[nodiscard]] QString cellLabel(uint16_t targetRegister);

// "Manual Norm – {cell} (reg {register}) = {value}".
[[nodiscard]] QString manualNormCommandName(uint16_t targetRegister, int value);

}  // namespace nivo
