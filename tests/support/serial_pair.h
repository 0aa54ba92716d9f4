#pragma once
// Two ends of a serial line for tests: the station's end, read and written by a peer of the
// test's, and the name a client of ours opens for the other end. POSIX: a pseudo-terminal of the
// test's own (serial_pair_posix.cpp). Windows: the two COM ports NIVO_TEST_COM_PAIR names,
// "COM5,COM6" (a com0com pair; under Wine two ports mapped to the ends of a socat pty pair),
// the client on the first; the pair is one test's at a time, across test processes too
// (serial_pair_win32.cpp). A test with two serial stations at once takes a second pair,
// NIVO_TEST_COM_PAIR_2's, after the first (always in that order, so that no two tests wait on
// each other). A holder closes both its ends before it lets the pair go, so that the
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

enum class Pair { First, Second };

// Serves `station` over RTU at its default line (or a pty of its own) and returns where a client
// reaches it: the pty's slave, or the pair's client port; "" on failure. `hold` keeps a pair the
// test's: let it go only once the station has stopped serving it (stopRtu, or the station gone)
// and the client's port is closed. `baud` as Station::openPty's, where the station can see it
// (kSerialLineIsAPty); over the COM pair the station answers at any speed.
[[nodiscard]] std::string serveOverSerial(sim::Station& station, PairHold& hold,
                                          std::optional<int> baud = std::nullopt,
                                          Pair pair = Pair::First);

// What only a pty lets a test do. A pty is one line whose settings both ends share, so the
// station sees the speed the client set (a test of a search expects the station's speed there,
// and over the COM pair the first one tried); and it goes away with the station's end
// (stopRtu), as an adapter pulled out. The COM pair is two ports joined, each with settings of
// its own, and both stay when the station lets go.
#if defined(_WIN32)
inline constexpr bool kSerialLineIsAPty = false;
#else
inline constexpr bool kSerialLineIsAPty = true;
#endif
inline constexpr const char* kNoPortGoingAway =
    "only a pty goes away with the station's end: the COM pair's ports stay";

// How long a search allows the station on the test's line for its answer beyond the time on the
// wire: a pty answers at once; over the COM pair the bytes go through socat and Wine, which on a
// loaded machine took longer than a pty's 20 ms (a search then found the station at a later
// setting).
inline constexpr int kLineAllowanceMs = kSerialLineIsAPty ? 20 : 250;
inline constexpr const char* kLineAllowanceText = kSerialLineIsAPty ? "0.02" : "0.25";

// Whether the client's `port` can be set to `baud` (opened and closed again). A pty behind Wine
// takes only the speeds Linux has names for (no 14400); a pty on Linux and com0com take every
// speed a station has.
[[nodiscard]] bool portRunsAt(const std::string& port, unsigned baud);

// A serial port name no system has, and the reason a port list gives for it.
#if defined(_WIN32)
inline constexpr const char* kMissingPort = "COM250";
inline constexpr const char* kMissingPortReason =
    "not present — is the adapter plugged in? Device Manager lists the ports under "
    "\"Ports (COM & LPT)\"";
#else
inline constexpr const char* kMissingPort = "/dev/nivo-no-such-port";
inline constexpr const char* kMissingPortReason =
    "cannot open /dev/nivo-no-such-port: No such file or directory";
#endif

}  // namespace nivo::test
