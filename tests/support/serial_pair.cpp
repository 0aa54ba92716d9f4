/*
 * Tries a speed by actually opening the port with it; any open error counts as no.
 */
#include "tests/support/serial_pair.h"
#include "modbus/transport/serial_line.h"

namespace nivo::test {

bool portRunsAt(const std::string& port, unsigned baud) {
    modbus::SerialLine line(port, baud, modbus::Parity::None);
    return !line.open(modbus::Clock::now()).has_value();
}

}  // namespace nivo::test
