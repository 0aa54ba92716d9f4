/*
 * Checks a typed port and time-out against their ranges and folds the two verdicts into one. The
 * worse verdict wins: not a number, then out of range, then valid.
 */
#include "core/input/tcp_fields.h"

#include "core/input/whole_number.h"

namespace nivo {
namespace {

CheckedNumber checkWholeNumber(const QString& text, int lo, int hi) {
    const std::optional<WholeNumber> n = parseWholeNumber(text.toStdString());
    if (!n) return {FieldVerdict::NotWholeNumber, 0};
    // Digits too many for 64 bits also end here, since they parsed as a number but lie in no
    // range.
    if (!n->within(lo, hi)) return {FieldVerdict::OutOfRange, 0};
    return {FieldVerdict::Valid, static_cast<int>(*n->value)};
}

}  // namespace

CheckedNumber checkServerPort(const QString& text) {
    return checkWholeNumber(text, kMinServerPort, kMaxServerPort);
}

CheckedNumber checkTimeoutSeconds(const QString& text) {
    return checkWholeNumber(text, kMinTcpTimeoutSeconds, kMaxTcpTimeoutSeconds);
}

CheckedTcpFields checkTcpFields(const QString& portText, const QString& timeoutText) {
    const CheckedNumber port = checkServerPort(portText);
    const CheckedNumber timeout = checkTimeoutSeconds(timeoutText);
    // Port "70000" with time-out "abc" gives NotWholeNumber, although the port alone would be
    // OutOfRange.
    if (port.verdict == FieldVerdict::NotWholeNumber ||
        timeout.verdict == FieldVerdict::NotWholeNumber) {
        return {FieldVerdict::NotWholeNumber, 0, 0};
    }
    if (port.verdict == FieldVerdict::OutOfRange || timeout.verdict == FieldVerdict::OutOfRange) {
        // One bad field zeroes both numbers, so read the verdict first.
        return {FieldVerdict::OutOfRange, 0, 0};
    }
    return {FieldVerdict::Valid, port.value, timeout.value};
}

}  // namespace nivo
