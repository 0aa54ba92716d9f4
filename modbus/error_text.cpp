#include "modbus/error_text.h"

#include <cmath>
#include <sstream>

namespace nivo::modbus {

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
