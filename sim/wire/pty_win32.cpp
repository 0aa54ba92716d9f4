/*
 * The Windows side of the pseudo-terminal functions: opening one always yields no line, and the
 * refusal gives the text that tells the user why.
 */
#include "sim/wire/serial_line.h"

namespace nivo::sim {

std::optional<RtuLine> openPtyLine(std::optional<unsigned> /*baud*/,
                                   std::shared_ptr<const modbus::WakeSignal> /*stop*/) {
    return std::nullopt;
}

std::optional<std::string> pseudoTerminalRefusal() {
    return "Windows has no pseudo-terminals: serve a COM port with --rtu COM5 instead (on a "
           "machine without a serial line, one end of a com0com pair, the client on the other)";
}

}  // namespace nivo::sim
