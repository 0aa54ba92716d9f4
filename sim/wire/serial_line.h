#pragma once
// The two kinds of line the RTU server serves: a pseudo-terminal of its own (POSIX only), or a
// serial device (a COM port on Windows) set to raw 8-bit bytes at a given baud rate and parity.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "modbus/result.h"
#include "modbus/transport/byte_link.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::sim {

inline constexpr int kDefaultLineBaud = 19200;
inline constexpr char kParityNone = 'N';
inline constexpr char kParityEven = 'E';

struct LineSettings {
    int baud = kDefaultLineBaud;
    char parity = kParityEven;  // 'N' or 'E'
};

// An open line, its waits woken by the stop signal it was opened with.
struct RtuLine {
    std::unique_ptr<modbus::ByteLink> link;
    // Whether the client has set the line to the station's speed now; empty: any speed will do.
    std::function<bool()> atStationSpeed;
    std::string clientPath;  // where a client opens the line
};

// A new pseudo-terminal in raw mode (no echo, no line editing, no CR/LF translation): the
// station on its master side, the client on the slave's path. With `baud`, the line is at the
// station's speed only while the client has set the pty to it (a pty keeps the speed its client
// sets). nullopt on failure, and always where there are no pseudo-terminals (Windows).
[[nodiscard]] std::optional<RtuLine> openPtyLine(std::optional<unsigned> baud,
                                                 std::shared_ptr<const modbus::WakeSignal> stop);

// Why pseudo-terminals can't be served here, for the program to say; nullopt where they can.
[[nodiscard]] std::optional<std::string> pseudoTerminalRefusal();

// Opens the serial device exclusively, as a client of ours opens its port, and sets it to raw
// 8 data bits, 1 stop bit and the given baud rate (any rate, 14400 included) and parity; its
// settings as found are put back when the line closes.
[[nodiscard]] std::variant<RtuLine, modbus::Error> openDeviceLine(
    const std::string& path, const LineSettings& line,
    std::shared_ptr<const modbus::WakeSignal> stop);

}  // namespace nivo::sim
