// The serial port on every platform, over a real line (a pty; on Windows the COM pair the tests
// are given): held by one client at a time, a wait woken at once by a cancel, and the names
// Windows gives serial ports.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "modbus/transport/serial_line.h"
#include "modbus/transport/serial_port.h"
#include "modbus/transport/wake_signal.h"
#include "tests/support/modbus_pty_peer.h"

namespace nivo::test {
namespace {

using modbus::ErrorKind;
using modbus::SerialSettings;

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

// Only COM1 to COM255 name a port: a user's text never becomes a path to a file or another
// device (\\.\PhysicalDrive0).
TEST(ComPortNameTest, OnlyComOneToTwoFiftyFive) {
    struct Case {
        const char* name;
        std::optional<int> number;
    };
    const std::vector<Case> cases = {
        {"COM1", 1},
        {"COM3", 3},
        {"com7", 7},
        {"Com12", 12},
        {"COM255", 255},
        {"COM0", std::nullopt},
        {"COM256", std::nullopt},
        {"COM05", std::nullopt},
        {"COM+5", std::nullopt},
        {"COM-5", std::nullopt},
        {"COM", std::nullopt},
        {"", std::nullopt},
        {"COM5 ", std::nullopt},
        {" COM5", std::nullopt},
        {"COM5:", std::nullopt},
        {"COM99999999999", std::nullopt},
        {"\\\\.\\COM5", std::nullopt},
        {"\\\\.\\PhysicalDrive0", std::nullopt},
        {"C:\\Windows\\win.ini", std::nullopt},
        {"/dev/ttyUSB0", std::nullopt},
        {"LPT1", std::nullopt},
        {"NUL", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modbus::comPortNumber(c.name), c.number);
    }
}

}  // namespace
}  // namespace nivo::test
