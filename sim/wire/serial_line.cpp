// The device is set up exactly as the client sets up its own port (modbus::SerialLine, termios2
// with BOTHER on POSIX, a DCB on Windows), so that the two ends can't disagree on what "8-E-1 at
// 19200" means.
#include "sim/wire/serial_line.h"

#include "modbus/transport/serial_line.h"

namespace nivo::sim {

std::variant<RtuLine, modbus::Error> openDeviceLine(
    const std::string& path, const LineSettings& line,
    std::shared_ptr<const modbus::WakeSignal> stop) {
    if (line.baud <= 0) {
        return modbus::Error{modbus::ErrorKind::InvalidArgument,
                             "baud rate " + std::to_string(line.baud) + " is not positive"};
    }
    const modbus::Parity parity =
        line.parity == kParityEven ? modbus::Parity::Even : modbus::Parity::None;
    auto link = std::make_unique<modbus::SerialLine>(path, static_cast<unsigned>(line.baud), parity,
                                                     std::move(stop));
    if (auto failed = link->open(modbus::Clock::now())) return *failed;
    return RtuLine{std::move(link), {}, path};
}

}  // namespace nivo::sim
