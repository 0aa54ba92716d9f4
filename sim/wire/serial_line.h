#pragma once
// Opening the two kinds of line the RTU server serves: a pseudo-terminal of its own, or a real
// serial device set to raw 8-bit bytes at a given baud rate and parity.
#include <optional>
#include <string>

#include "sim/wire/io.h"

namespace nivo::sim {

inline constexpr int kDefaultLineBaud = 19200;
inline constexpr char kParityNone = 'N';
inline constexpr char kParityEven = 'E';

struct LineSettings {
    int baud = kDefaultLineBaud;
    char parity = kParityEven;  // 'N' or 'E'
};

struct Pty {
    UniqueFd master;  // non-blocking, the station's end
    // Held open so that the master never sees a hang-up while no client has the slave open.
    UniqueFd slave;
    std::string slavePath;
};

// A pty pair in raw mode (no echo, no line editing, no CR/LF translation); nullopt on failure.
[[nodiscard]] std::optional<Pty> openRawPty();

// Opens `path` non-blocking and sets it to raw 8 data bits, 1 stop bit and the given baud rate
// (any rate, 14400 included) and parity; an invalid fd on failure.
[[nodiscard]] UniqueFd openSerialDevice(const std::string& path, const LineSettings& line);

}  // namespace nivo::sim
