/*
 * Turns the text typed for a manual normalization into a number or a warning, and builds the label
 * and command name shown for it. Parsing comes before the range check, so each failure gets its
 * own message.
 */
#include "core/input/manual_norm_input.h"

#include "core/input/whole_number.h"
#include "station/register_map.h"

namespace nivo {

std::variant<int, InputError> manualNormValueFromInput(const QString& text) {
    const auto number = parseWholeNumber(text.toStdString());
    if (!number) {
        return InputError{QStringLiteral("Invalid Value"),
                          QStringLiteral("Please enter a whole number between -30 and +30.")};
    }
    // A number too large for 64 bits has no value, fails within() and is reported as out of range;
    // the message shows its canonical digits, so "0045" appears as 45.
    if (!number->within(station::kManualNormMin, station::kManualNormMax)) {
        return InputError{QStringLiteral("Out of Range"),
                          QStringLiteral("Normalisation value must be between -30 and +30.\n"
                                         "Entered: %1")
                              .arg(QString::fromStdString(number->text))};
    }
    return static_cast<int>(*number->value);
}

QString cellLabel(uint16_t targetRegister) {
    // Any register other than the clean one is labelled "Soiled".
    return targetRegister == station::kRegNormClean ? QStringLiteral("Clean")
                                                    : QStringLiteral("Soiled");
}

QString manualNormCommandName(uint16_t targetRegister, int value) {
    return QString::fromUtf8("Manual Norm \u2013 %1 (reg %2) = %3")
        .arg(cellLabel(targetRegister))
        .arg(targetRegister)
        .arg(value);
}

}  // namespace nivo
