#pragma once
// What the serial line of every platform shares: the tolerance on the rate a driver reports back,
// the words of a port that would not open, and the names Windows gives serial ports (a pure
// check, tested on every platform).
#include <optional>
#include <string>
#include <string_view>

#include "modbus/result.h"

namespace nivo::modbus {

inline constexpr int kMinComPort = 1;
inline constexpr int kMaxComPort = 255;

// Whether a driver that reports `actual` runs the `wanted` baud rate: it may round the rate it
// was given, but beyond 2 % the frames would not be understood.
[[nodiscard]] bool baudCloseEnough(unsigned actual, unsigned wanted);

// "cannot open /dev/ttyUSB0: port is in use": a port that would not open, as a Connection error
// carrying the errno that tells why.
[[nodiscard]] Error openError(const std::string& port, const std::string& what, int systemError);

// The number of a Windows serial port name, "COM1" to "COM255" in any case; nothing else is
// one: no path (\\.\COM5, C:\dev, \\.\PhysicalDrive0), no COM0 or COM256, no leading zero,
// nothing before or after. A user's text becomes a device only through this.
[[nodiscard]] std::optional<int> comPortNumber(std::string_view name);

}  // namespace nivo::modbus
