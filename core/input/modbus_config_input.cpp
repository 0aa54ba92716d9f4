/*
 * Checks the fields of a configuration write and builds the command from them, or returns the
 * first failure as a message. Both numbers are parsed before either is checked against its limits,
 * so a baud rate that isn't a number is reported ahead of an address such as 300.
 */
#include "core/input/modbus_config_input.h"

#include <algorithm>

#include "core/input/whole_number.h"
#include "modbus/frame_codec.h"

namespace nivo {

std::variant<station::Command, InputError> modbusConfigFromInput(const QString& slaveAddress,
                                                                 const QString& baud,
                                                                 const QString& frame) {
    const auto address = parseWholeNumber(slaveAddress.toStdString());
    if (!address) return InputError{kInputErrorTitle, "Slave Address must be a number."};
    const auto rate = parseWholeNumber(baud.toStdString());
    if (!rate) return InputError{kInputErrorTitle, "Invalid baud rate."};
    const uint16_t frameCode = station::frameCode(frame.toStdString());
    if (!address->within(modbus::kMinUnitId, modbus::kMaxUnitId)) {
        return InputError{kInputErrorTitle, "Slave Address must be between 1 and 255."};
    }
    // The value is empty when the number exceeds 64 bits, so it is tested before being
    // dereferenced; such a rate counts as not listed.
    const bool listed =
        rate->value && std::find(station::baudrates.begin(), station::baudrates.end(),
                                 *rate->value) != station::baudrates.end();
    if (!listed) {
        // Uses the text, which is there even when the value is not.
        return InputError{kInputErrorTitle, QStringLiteral("Baud rate %1 is not compatible.")
                                                .arg(QString::fromStdString(rate->text))};
    }
    return station::modbusConfigCommand(static_cast<uint16_t>(*address->value),
                                        static_cast<uint16_t>(*rate->value), frameCode);
}

}  // namespace nivo
