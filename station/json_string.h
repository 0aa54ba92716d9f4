#pragma once
// A text as a JSON string, quotes included: the one escaping of the JSON that the simulator's
// request log, the station core and nivo-cli write by hand. JSON is UTF-8: a byte that does not
// begin a well-formed UTF-8 character (a device path in another encoding, a line cut short)
// becomes U+FFFD, one for each such byte as Qt's decoder makes them, so the object stays
// readable. Pure, header only.
#include <cstddef>
#include <string>
#include <string_view>

namespace nivo {
namespace json_detail {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kHexDigits = "0123456789abcdef";

// The bytes a well-formed UTF-8 character starting with `lead` takes, and the range its second
// byte must lie in (which rules out overlong forms, surrogates and code points past U+10FFFF);
// the later bytes are 80..BF. Unicode's table 3-7.
struct Utf8Lead {
    size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

constexpr Utf8Lead utf8Lead(unsigned char lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead < 0xC2) return {0, 0, 0};
    if (lead < 0xE0) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead < 0xF0) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead < 0xF4) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The length of the well-formed character at text[at], or 0 when none starts there.
constexpr size_t utf8CharLength(std::string_view text, size_t at) {
    const Utf8Lead lead = utf8Lead(static_cast<unsigned char>(text[at]));
    if (lead.length == 0 || at + lead.length > text.size()) return 0;
    for (size_t k = 1; k < lead.length; ++k) {
        const auto c = static_cast<unsigned char>(text[at + k]);
        const unsigned char low = k == 1 ? lead.secondLow : 0x80;
        const unsigned char high = k == 1 ? lead.secondHigh : 0xBF;
        if (c < low || c > high) return 0;
    }
    return lead.length;
}

}  // namespace json_detail

[[nodiscard]] inline std::string jsonString(std::string_view text) {
    using namespace json_detail;
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8CharLength(text, i);
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < kFirstPrintable) {
            out += "\\u00";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

}  // namespace nivo
