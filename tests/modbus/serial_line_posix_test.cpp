// The POSIX serial line: line settings as the kernel reports them, put back on close, open
// failures, and an adapter that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "modbus/transport/line_settings.h"
#include "tests/support/modbus_pty_peer.h"

namespace nivo::test {
namespace {

using modbus::ErrorKind;
using modbus::Parity;
using modbus::SerialSettings;

struct LineCase {
    int baud;
    Parity parity;
};

class LineSettingsTest : public ::testing::TestWithParam<LineCase> {};

// A pty keeps whatever speed it is given, so reading termios2 back shows what the client
// really asked the kernel for; 14400 has no Bxxxx constant and needs BOTHER.
TEST_P(LineSettingsTest, KernelHoldsTheRequestedLine) {
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    SerialSettings s = settingsFor(peer);
    s.baud = GetParam().baud;
    s.parity = GetParam().parity;
    auto client = modbus::makeSerialClient(s);
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;

    // Root may open the slave again without the flock; only to look.
    const int fd = ::open(peer.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int err = 0;
    const auto line = modbus::readLineSettings(fd, err);
    ::close(fd);
    ASSERT_TRUE(line.has_value()) << err;
    const auto baud = static_cast<unsigned>(s.baud);
    EXPECT_EQ(line->inputBaud, baud);
    EXPECT_EQ(line->outputBaud, baud);
    EXPECT_EQ(line->stopBits, 1);
    // A pty has no UART: its driver forces CS8 and clears PARENB whatever it is given, so the
    // parity choice shows here through input parity checking, which goes with it. PARENB itself
    // must never be set for 8-N-1, nor odd parity at all.
    EXPECT_EQ(line->parityChecked, s.parity == Parity::Even);
    if (s.parity == Parity::None) {
        EXPECT_FALSE(line->parityEnabled);
    }
    EXPECT_FALSE(line->parityOdd);
    EXPECT_TRUE(line->raw);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, LineSettingsTest,
    ::testing::Values(LineCase{1200, Parity::Even}, LineCase{2400, Parity::Even},
                      LineCase{4800, Parity::Even}, LineCase{9600, Parity::Even},
                      LineCase{14400, Parity::Even}, LineCase{14400, Parity::None},
                      LineCase{19200, Parity::Even}, LineCase{38400, Parity::None}),
    [](const auto& info) {
        return std::to_string(info.param.baud) +
               (info.param.parity == Parity::Even ? "_8E1" : "_8N1");
    });

// A station search tries one baud rate after another: whatever the client set, the line is left
// as the client found it, every flag and speed, whether the client is closed or destroyed.
TEST(SerialPortTest, ClosingPutsTheLineBackAsItWasFound) {
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    // Root may open the slave again without the flock; only to set and look.
    const int fd = ::open(peer.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // As a terminal program would leave it: 4800 baud, canonical input with echo.
    termios found{};
    ASSERT_EQ(::tcgetattr(fd, &found), 0);
    found.c_lflag |= ICANON | ECHO | ISIG;
    found.c_iflag |= ICRNL;
    found.c_oflag |= OPOST;
    ASSERT_EQ(::cfsetspeed(&found, B4800), 0);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &found), 0);
    ASSERT_EQ(::tcgetattr(fd, &found), 0);
    const auto sameAsFound = [&] {
        termios now{};
        if (::tcgetattr(fd, &now) != 0) return false;
        return now.c_iflag == found.c_iflag && now.c_oflag == found.c_oflag &&
               now.c_cflag == found.c_cflag && now.c_lflag == found.c_lflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(found.c_cc)) &&
               ::cfgetispeed(&now) == ::cfgetispeed(&found) &&
               ::cfgetospeed(&now) == ::cfgetospeed(&found);
    };

    SerialSettings s = settingsFor(peer);
    s.baud = 1200;
    auto client = modbus::makeSerialClient(s);
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;
    int err = 0;
    const auto set = modbus::readLineSettings(fd, err);
    ASSERT_TRUE(set.has_value()) << err;
    EXPECT_EQ(set->outputBaud, 1200U);
    EXPECT_TRUE(set->raw);
    EXPECT_FALSE(sameAsFound()) << "the client did not set the line";
    client->close();
    EXPECT_TRUE(sameAsFound()) << "closed";

    s.baud = 38400;
    client = modbus::makeSerialClient(s);
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;
    EXPECT_FALSE(sameAsFound());
    client.reset();
    EXPECT_TRUE(sameAsFound()) << "destroyed while open";
    ::close(fd);
}

TEST(SerialPortTest, BadSettingsAndMissingPortsFailToOpen) {
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    struct Case {
        const char* name;
        void (*change)(SerialSettings&);
        ErrorKind kind;
    };
    const std::vector<Case> cases = {
        {"missing port", [](SerialSettings& s) { s.port = "/dev/nivo-no-such-port"; },
         ErrorKind::Connection},
        {"no port", [](SerialSettings& s) { s.port.clear(); }, ErrorKind::InvalidArgument},
        {"not a tty", [](SerialSettings& s) { s.port = "/dev/null"; }, ErrorKind::Connection},
        {"zero baud", [](SerialSettings& s) { s.baud = 0; }, ErrorKind::InvalidArgument},
        {"seven data bits", [](SerialSettings& s) { s.dataBits = 7; }, ErrorKind::InvalidArgument},
        {"two stop bits", [](SerialSettings& s) { s.stopBits = 2; }, ErrorKind::InvalidArgument},
        {"no time-out", [](SerialSettings& s) { s.responseTimeout = modbus::Seconds{0}; },
         ErrorKind::InvalidArgument},
        {"negative adapter latency",
         [](SerialSettings& s) { s.adapterLatency = modbus::Seconds{-0.001}; },
         ErrorKind::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialSettings s = settingsFor(peer);
        c.change(s);
        auto client = modbus::makeSerialClient(s);
        EXPECT_FALSE(client->open());
        EXPECT_FALSE(client->isOpen());
        ASSERT_TRUE(client->lastOpenError().has_value());
        EXPECT_EQ(client->lastOpenError()->kind, c.kind) << client->lastOpenError()->message;
    }
}

// The peer going away is what an unplugged USB adapter looks like: the request fails as a lost
// connection and the port is closed.
TEST(SerialPortTest, VanishedPortIsALostConnection) {
    auto peer = std::make_unique<ScriptedPtyPeer>();
    ASSERT_TRUE(peer->ready());
    const SerialSettings s = settingsFor(*peer);
    auto client = modbus::makeSerialClient(s);
    ASSERT_TRUE(client->open());
    ASSERT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), 42).answered());

    peer.reset();
    const auto r = client->request(modbus::readHoldingRegisters(0, 1), 42);
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, ErrorKind::Connection) << r.error().message;
    EXPECT_FALSE(client->isOpen());
}

}  // namespace
}  // namespace nivo::test
