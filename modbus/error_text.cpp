#include "modbus/error_text.h"

#include <array>
#include <cstring>
#include <sstream>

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

std::string secondsText(Seconds s) {
    std::ostringstream out;
    out << s.count() << " s";
    return out.str();
}

}  // namespace nivo::modbus
