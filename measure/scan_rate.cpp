/*
 * Turns typed text into a poll interval, or nullopt if any part of it does not fit. Blanks and one
 * plus sign are stripped, then the whole remainder must parse as a finite number above zero.
 */
#include "measure/scan_rate.h"

#include <charconv>
#include <cmath>

namespace nivo {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<Seconds> parseScanRate(std::string_view text) {
    std::string_view s = trimBlanks(text);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // from_chars also takes "inf" and "nan"; a number starts with a digit or a point.
    const std::size_t first = (!s.empty() && s.front() == '-') ? 1 : 0;
    if (s.size() <= first || !(isDigit(s[first]) || s[first] == '.')) return std::nullopt;

    double seconds = 0;
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), seconds, std::chars_format::general);
    // "1,5" parses as 1 and stops at the comma, so end falls short and the text is refused.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return Seconds(seconds);
}

}  // namespace nivo
