/*
 * Parses typed text by trimming blanks, taking one optional sign, requiring digits and dropping
 * leading zeros, then converting. The digits are kept apart from the value, so a number too large
 * still parses, with its value left empty.
 */
#include "core/input/whole_number.h"

#include <charconv>

#include "core/concat.h"

namespace nivo {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<WholeNumber> parseWholeNumber(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Blank text or a lone sign ends here.
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Keeps the last digit, so "000" becomes "0".
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);

    WholeNumber out;
    const bool zero = text == "0";
    out.text = concat(negative && !zero ? "-" : "", text);
    int64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec == std::errc() && ptr == text.data() + text.size()) {
        // The magnitude is never negative, so negating it can't overflow.
        out.value = negative ? -magnitude : magnitude;
    }
    return out;
}

}  // namespace nivo
