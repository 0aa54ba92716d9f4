#include <array>
#include <cstring>

#include "modbus/error_text.h"

namespace nivo::modbus {
namespace {
constexpr size_t kErrnoTextSize = 128;
}

std::string errnoText(int err) {
    std::array<char, kErrnoTextSize> buf{};
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(err, buf.data(), buf.size());
    return text;
}

}  // namespace nivo::modbus
