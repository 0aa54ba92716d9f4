#pragma once
// Which serial settings and slave IDs a station search tries, and in which order. Pure.
#include <array>
#include <string>
#include <vector>

#include "station/register_map.h"

namespace nivo::discovery {

// A serial line as a station may be set: one of the listed baud rates and frames.
struct LineSetting {
    int baud = station::kDefaultBaud;
    std::string frame{station::kDefaultFrame};

    friend bool operator==(const LineSetting&, const LineSetting&) = default;
};

// One question put to the line: does slave `unit` answer at these settings?
struct Probe {
    LineSetting line;
    int unit = station::kDefaultSlaveId;

    friend bool operator==(const Probe&, const Probe&) = default;
};

enum class Sweep {
    Quick,     // the likely slave IDs at every setting
    Thorough,  // then every slave ID 1..255 at every setting
};

// After the ID the user typed: the station's default; 1, what most devices leave the factory
// with; and 247, the highest address a Modbus serial line allows.
inline constexpr std::array<int, 3> kLikelyUnits{station::kDefaultSlaveId, 1, 247};

// Every (baud rate, frame) pair once: the typed one, the station's defaults, then the others from
// the fastest baud rate down (the cheapest probes first, and the common 19200 and 9600 early),
// the default frame before the other at each rate.
[[nodiscard]] std::vector<LineSetting> lineOrder(const LineSetting& typed);

// The probes of a search, each (settings, ID) once: the typed settings and ID; the station's
// defaults; then, setting by setting in lineOrder, the likely IDs and the typed one; a thorough
// search then goes through every ID from 1 to 255 at each setting, in the same order.
[[nodiscard]] std::vector<Probe> probeOrder(const Probe& typed, Sweep sweep);

}  // namespace nivo::discovery
