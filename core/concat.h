#pragma once
// Texts joined into one new string, by appending each to a string reserved for all of them.
// Used in place of `"text" + std::string(...)`: for that form, GCC 12's libstdc++ inserts the
// literal at the front of the temporary, and GCC 12 then warns with a -Wrestrict false positive
// (an overlap of impossible size) in optimised builds. Appending takes no such path.
// Pure.
#include <string>
#include <string_view>

namespace nivo {

template <class... Texts>
[[nodiscard]] std::string concat(const Texts&... texts) {
    std::string out;
    out.reserve((std::string_view(texts).size() + ...));
    (out.append(std::string_view(texts)), ...);
    return out;
}

}  // namespace nivo
