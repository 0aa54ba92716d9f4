// The line is set up exactly as the client sets up its own (termios2 with BOTHER, so 14400 is
// really 14400), so that the two ends can't disagree on what "8-E-1 at 19200" means.
#include "sim/wire/serial_line.h"

#include <fcntl.h>

#include "modbus/transport/line_settings.h"

namespace nivo::sim {

UniqueFd openSerialDevice(const std::string& path, const LineSettings& line) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return {};
    const modbus::Parity parity =
        line.parity == kParityEven ? modbus::Parity::Even : modbus::Parity::None;
    if (modbus::applyRawLine(fd.get(), static_cast<unsigned>(line.baud), parity) != 0) return {};
    return fd;
}

}  // namespace nivo::sim
