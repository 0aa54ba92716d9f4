#pragma once
// The checks of "Write Config to Device", in the order the user meets them, and the "Modbus
// Config" command they lead to. Pure.
#include <QString>
#include <variant>

#include "core/input/input_error.h"
#include "station/register_map.h"

namespace nivo {

inline const QString kInputErrorTitle = QStringLiteral("Input Error");

[[nodiscard]] std::variant<station::Command, InputError> modbusConfigFromInput(
    const QString& slaveAddress, const QString& baud, const QString& frame);

}  // namespace nivo
