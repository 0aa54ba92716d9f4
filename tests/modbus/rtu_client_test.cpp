// The serial side: line settings as the kernel reports them, exclusive ownership of the port,
// open failures, and an adapter that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "modbus/transport/line_settings.h"
#include "modbus/transport/serial_line.h"
#include "modbus/transport/wake_signal.h"
#include "tests/support/modbus_pty_peer.h"

namespace nivo::test {
namespace {

using modbus::ErrorKind;
using modbus::Parity;
using modbus::SerialSettings;

SerialSettings settingsFor(const ScriptedPtyPeer& peer) {
    SerialSettings s;
    s.port = peer.slavePath();
    s.responseTimeout = modbus::Seconds{0.3};
    return s;
}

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

TEST(SerialPortTest, PortIsHeldExclusively) {
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    auto first = modbus::makeSerialClient(settingsFor(peer));
    auto second = modbus::makeSerialClient(settingsFor(peer));
    ASSERT_TRUE(first->open());

    EXPECT_FALSE(second->open());
    ASSERT_TRUE(second->lastOpenError().has_value());
    EXPECT_EQ(second->lastOpenError()->kind, ErrorKind::Connection);
    EXPECT_NE(second->lastOpenError()->message.find("in use"), std::string::npos)
        << second->lastOpenError()->message;
    // Opening again while holding the port keeps it.
    EXPECT_TRUE(first->open());
    EXPECT_FALSE(second->open());

    first->close();
    ASSERT_TRUE(second->open());
    EXPECT_TRUE(second->request(modbus::readHoldingRegisters(0, 1), 42).answered());
    // Destroying an open client lets go of the port too.
    second.reset();
    EXPECT_TRUE(first->open());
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

// A station search's cancel reaches a request waiting on a silent station at once, not at the
// end of its time-out: the line's waits end with ECANCELED and the client lets go of the port.
TEST(SerialPortTest, ARaisedWakeEndsAWaitingRequestAtOnce) {
    constexpr auto kLongTimeout = std::chrono::seconds(120);
    constexpr auto kMuchSooner = std::chrono::seconds(10);
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    peer.setScript([](const PeerRequest&) { return PeerReply{}; });  // silent
    SerialSettings s = settingsFor(peer);
    s.responseTimeout = kLongTimeout;
    const auto wake = std::make_shared<modbus::WakeSignal>();
    auto client = modbus::makeSerialClient(
        s, std::make_unique<modbus::SerialLine>(s.port, s.baud, s.parity, wake));
    ASSERT_TRUE(client->open());

    auto request = std::async(std::launch::async, [&client] {
        return client->request(modbus::readHoldingRegisters(0, 1), 42);
    });
    ASSERT_TRUE(peer.waitHandled(1, Millis(5000)));
    wake->raise();
    ASSERT_EQ(request.wait_for(kMuchSooner), std::future_status::ready);
    const modbus::RequestResult r = request.get();
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, ErrorKind::Connection) << r.error().message;
    EXPECT_FALSE(client->isOpen());

    // Raised before a wait begins, it ends that wait too.
    modbus::SerialLine line(s.port, s.baud, s.parity, wake);
    ASSERT_FALSE(line.open(modbus::Clock::now()).has_value());
    std::vector<uint8_t> got;
    const modbus::IoOutcome read = line.readSome(got, 1, modbus::Clock::now() + kLongTimeout);
    EXPECT_EQ(read.status, modbus::IoStatus::Failed);
    EXPECT_EQ(read.error, ECANCELED);
}

}  // namespace
}  // namespace nivo::test
