#pragma once
// "Whole number" input: decimal ASCII digits with an optional sign, blanks around allowed.
// Used for every text the user types that becomes a number (slave id, address, baud, port,
// time-out, normalization value). Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nivo {

struct WholeNumber {
    // The value, when it fits in 64 bits; numbers too large for that are still numbers (they are
    // out of every range the program has) and keep their digits for messages.
    std::optional<int64_t> value;
    std::string text;  // canonical decimal form: sign only when negative, no leading zeros

    // True when the number lies in [lo, hi].
    [[nodiscard]] bool within(int64_t lo, int64_t hi) const {
        return value && *value >= lo && *value <= hi;
    }
};

[[nodiscard]] std::optional<WholeNumber> parseWholeNumber(std::string_view text);

}  // namespace nivo
