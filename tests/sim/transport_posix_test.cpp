// The station on its own pseudo-terminals: the speed the client sets on one, and a closed line
// that hangs up. POSIX only: Windows has no pseudo-terminals.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "modbus/transport/line_settings.h"
#include "station/register_map.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

using namespace nivo::station;

constexpr uint8_t kUnit = kDefaultSlaveId;

// A pty keeps the speed its client sets: a station told its baud rate answers only at that speed,
// and its registers 41 and 42 report its settings.
TEST(RtuTransport, AStationAtAGivenBaudRateAnswersOnlyAClientAtThatSpeed) {
    Station station({.unit = kUnit, .baud = 9600, .frame = std::string(kFrame8N1)});
    const std::string path = station.openPty(9600);
    const auto peer = openPtyPeer(path);
    ASSERT_NE(peer, nullptr);
    // The client's speed, set on the slave beside the peer's own descriptor.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(modbus::applyRawLine(fd, kDefaultBaud, modbus::Parity::Even), 0);
    peer->send(kUnit, readRequest(kRegBaudRate, 2).pdu);
    ASSERT_TRUE(station.waitForRequests(1, kDeadline));

    ASSERT_EQ(modbus::applyRawLine(fd, 9600, modbus::Parity::None), 0);
    // The first reply to arrive is the one at 9600: the request at 19200 got none.
    EXPECT_EQ(answerOf(peer->ask(kUnit, readRequest(kRegBaudRate, 2))),
              (Answer{{9600, kFrameCode8N1}, 0}));
    const auto log = station.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].outcome, kOutcomeIgnored);
    EXPECT_EQ(log[1].outcome, kOutcomeAnswered);
    ::close(fd);
}

TEST(RtuTransport, ClosedLineHangsUpAndANewPtyServes) {
    Station station;
    const auto peer = attach(station, Wire::Rtu);
    ASSERT_NE(peer, nullptr);
    station.stopRtu();
    const Received r = peer->readUntil([](const Bytes&) { return false; });
    EXPECT_TRUE(r.closed);

    const auto again = attach(station, Wire::Rtu);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(answerOf(again->ask(kUnit, readRequest(kRegFirmwareVersion, 1))));
}

}  // namespace
}  // namespace nivo::sim::test
