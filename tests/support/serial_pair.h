#pragma once
// Two ends of a serial line for tests: the station's end, read and written by a peer of the
// test's, and the name a client of ours opens for the other end. POSIX: a pseudo-terminal of the
// test's own (serial_pair_posix.cpp). Windows: the two COM ports NIVO_TEST_COM_PAIR names,
// "COM5,COM6" (a com0com pair; under Wine two ports mapped to the ends of a socat pty pair),
// the client on the first; the pair is one test's at a time, across test processes too
// (serial_pair_win32.cpp). A holder closes both its ends before it lets the pair go, so that the
// next holder opens them at once: a port found in use is a fault, never waited out.
#include <memory>
#include <optional>
#include <string>

#include "modbus/transport/byte_link.h"
#include "modbus/transport/wake_signal.h"
#include "sim/station.h"

namespace nivo::test {

// Keeps the pair the holder's while it lives; empty where the pair is the test's own anyway.
using PairHold = std::shared_ptr<void>;

struct SerialPair {
    PairHold hold;  // first, so that it goes last: after the station's end is closed
    std::unique_ptr<modbus::ByteLink> stationEnd;  // open, raw; its waits end when `stop` is raised
    std::string clientPort;                        // /dev/pts/N, COM5
};

// nullopt when there is no pair to be had, and then the reason is on standard error.
[[nodiscard]] std::optional<SerialPair> openSerialPair(
    std::shared_ptr<const modbus::WakeSignal> stop);

// Serves `station` over RTU at its default line (or a pty of its own) and returns where a client
// reaches it: the pty's slave, or the pair's client port; "" on failure. `hold` keeps a pair the
// test's: let it go only once the station has stopped serving it (stopRtu, or the station gone)
// and the client's port is closed.
[[nodiscard]] std::string serveOverSerial(sim::Station& station, PairHold& hold);

}  // namespace nivo::test
