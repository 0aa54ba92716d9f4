/*
 * Checks a reported baud rate against the wanted one, builds the error for a port that would not
 * open, and parses Windows port names without asking the system whether such a port exists.
 */
#include "modbus/transport/serial_port.h"

#include <charconv>

namespace nivo::modbus {
namespace {

constexpr double kBaudTolerance = 0.02;
constexpr std::string_view kComPrefix = "COM";

bool isComPrefix(std::string_view s) {
    if (s.size() != kComPrefix.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only ASCII letters are folded, by hand, so the locale has no say as it would with
        // toupper.
        const char upper =
            (s[i] >= 'a' && s[i] <= 'z') ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
        if (upper != kComPrefix[i]) return false;
    }
    return true;
}

}  // namespace

bool baudCloseEnough(unsigned actual, unsigned wanted) {
    const double diff = static_cast<double>(actual) - static_cast<double>(wanted);
    // diff is signed, so both directions are tested: for 9600 the margin is 192, so 9700 passes
    // and 9800 does not.
    return diff <= wanted * kBaudTolerance && -diff <= wanted * kBaudTolerance;
}

Error openError(const std::string& port, const std::string& what, int systemError) {
    return Error{ErrorKind::Connection, "cannot open " + port + ": " + what, systemError};
}

std::optional<int> comPortNumber(std::string_view name) {
    // Requiring more than the prefix keeps digits non-empty, which front() below needs.
    if (name.size() <= kComPrefix.size() || !isComPrefix(name.substr(0, kComPrefix.size()))) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(kComPrefix.size());
    if (digits.front() < '1' || digits.front() > '9') return std::nullopt;  // also no sign
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first non-digit, so "COM5:" leaves end short; a number too big for
    // int sets ec.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (n < kMinComPort || n > kMaxComPort) return std::nullopt;
    return n;
}

}  // namespace nivo::modbus
