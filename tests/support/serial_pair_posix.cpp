/*
 * Gives every caller a new pty of its own, so no pair has to be shared or reserved and the hold
 * stays empty.
 */
#include "sim/wire/serial_line.h"
#include "tests/support/serial_pair.h"

namespace nivo::test {

std::optional<SerialPair> openSerialPair(std::shared_ptr<const modbus::WakeSignal> stop) {
    std::optional<sim::RtuLine> pty = sim::openPtyLine(std::nullopt, std::move(stop));
    if (!pty) return std::nullopt;
    return SerialPair{nullptr, std::move(pty->link), pty->clientPath};
}

std::string serveOverSerial(sim::Station& station, PairHold& hold, std::optional<int> baud,
                            Pair /*pair: every pty is one of its own*/) {
    // Lets go of whatever the caller's hold still kept from earlier use.
    hold.reset();
    return station.openPty(baud);
}

}  // namespace nivo::test
