#include "modbus/error_text.h"

#include <array>
#include <cmath>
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
    // Whole milliseconds: a time-out worked out from the wire (0.1020052 s) reads as 0.102 s.
    // Anything shorter keeps its digits rather than showing as 0 s.
    constexpr double kMillisPerSecond = 1000.0;
    const double ms = std::round(s.count() * kMillisPerSecond);
    std::ostringstream out;
    out << (ms == 0 ? s.count() : ms / kMillisPerSecond) << " s";
    return out.str();
}

}  // namespace nivo::modbus
