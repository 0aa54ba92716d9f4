// The Windows serial line: only COM names reach the system, every listed rate, the port left as
// it was found, the words for ports that would not open, and a port that goes away in a read.
// The COM pair is NIVO_TEST_COM_PAIR's; a port that vanishes after the first request it gets is
// NIVO_TEST_COM_VANISHING's (test.sh's windows stage makes one: a pty whose far end reads one
// request and goes).
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "modbus/transport/serial_line.h"
#include "modbus/transport/windows_error.h"
#include "tests/support/modbus_pty_peer.h"

namespace nivo::test {
namespace {

using modbus::ErrorKind;
using modbus::Parity;
using modbus::SerialSettings;
using namespace std::chrono_literals;

SerialSettings settingsFor(const std::string& port) {
    SerialSettings s;
    s.port = port;
    s.responseTimeout = modbus::Seconds{0.3};
    return s;
}

bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The port's own settings, through a handle of the test's (the client's is closed by then).
struct PortState {
    DWORD baud = 0;
    BYTE byteSize = 0;
    BYTE stopBits = 0;
};

std::optional<PortState> portState(const std::string& port, std::optional<DWORD> setBaud = {}) {
    const std::wstring device = L"\\\\.\\" + std::wstring(port.begin(), port.end());
    const HANDLE h = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    DCB d{};
    d.DCBlength = sizeof d;
    bool ok = ::GetCommState(h, &d) != FALSE;
    if (ok && setBaud) {
        d.BaudRate = *setBaud;
        d.Parity = NOPARITY;
        d.fParity = FALSE;
        ok = ::SetCommState(h, &d) != FALSE && ::GetCommState(h, &d) != FALSE;
    }
    ::CloseHandle(h);
    if (!ok) return std::nullopt;
    return PortState{d.BaudRate, d.ByteSize, d.StopBits};
}

TEST(WindowsSerialLine, OnlyAComPortNameIsOpenedAndAMissingPortSaysSo) {
    struct Case {
        const char* port;
        ErrorKind kind;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"COM0", ErrorKind::InvalidArgument,
         "not a serial port name: \"COM0\" (a COM port from COM1 to COM255)"},
        {"COM256", ErrorKind::InvalidArgument,
         "not a serial port name: \"COM256\" (a COM port from COM1 to COM255)"},
        {"\\\\.\\PhysicalDrive0", ErrorKind::InvalidArgument,
         "not a serial port name: \"\\\\.\\PhysicalDrive0\" (a COM port from COM1 to COM255)"},
        {"\\\\.\\COM5", ErrorKind::InvalidArgument,
         "not a serial port name: \"\\\\.\\COM5\" (a COM port from COM1 to COM255)"},
        {"C:\\Windows\\win.ini", ErrorKind::InvalidArgument,
         "not a serial port name: \"C:\\Windows\\win.ini\" (a COM port from COM1 to COM255)"},
        {"/dev/ttyUSB0", ErrorKind::InvalidArgument,
         "not a serial port name: \"/dev/ttyUSB0\" (a COM port from COM1 to COM255)"},
        {"COM201", ErrorKind::Connection, "cannot open COM201: no such port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        auto client = modbus::makeSerialClient(settingsFor(c.port));
        EXPECT_FALSE(client->open());
        EXPECT_FALSE(client->isOpen());
        ASSERT_TRUE(client->lastOpenError().has_value());
        EXPECT_EQ(client->lastOpenError()->kind, c.kind);
        EXPECT_EQ(client->lastOpenError()->message, c.message);
    }
    auto missing = modbus::makeSerialClient(settingsFor("COM201"));
    EXPECT_FALSE(missing->open());
    EXPECT_EQ(missing->lastOpenError()->systemError, ENOENT);
}

// What CreateFile says of a port, in the words the POSIX line uses; a port another program
// holds is "in use" (EBUSY), which the connection dialog's trial open names as such.
TEST(WindowsSerialLine, OpenFailuresAreWordedAsOnPosix) {
    const modbus::Error held = modbus::comPortOpenError("COM5", ERROR_ACCESS_DENIED);
    EXPECT_EQ(held.kind, ErrorKind::Connection);
    EXPECT_EQ(held.message, "cannot open COM5: port is in use");
    EXPECT_EQ(held.systemError, EBUSY);
    EXPECT_EQ(modbus::comPortOpenError("COM5", ERROR_SHARING_VIOLATION).systemError, EBUSY);
    const modbus::Error missing = modbus::comPortOpenError("COM9", ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.message, "cannot open COM9: no such port");
    EXPECT_EQ(missing.systemError, ENOENT);
    const modbus::Error other = modbus::comPortOpenError("COM9", ERROR_GEN_FAILURE);
    EXPECT_EQ(other.message, "cannot open COM9: " + modbus::windowsErrorText(ERROR_GEN_FAILURE));
    EXPECT_EQ(other.systemError, EIO);
}

// A COM port held by another program: Windows refuses the second open. Wine does not (it lets
// any number of handles open a port), so there only our own handles refuse each other, which
// SerialPortTest.PortIsHeldExclusively covers.
TEST(WindowsSerialLine, APortAnotherProgramHoldsIsInUse) {
    if (underWine()) GTEST_SKIP() << "Wine does not hold a COM port for its first handle";
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    const std::wstring device =
        L"\\\\.\\" + std::wstring(peer.slavePath().begin(), peer.slavePath().end());
    const HANDLE other = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    auto client = modbus::makeSerialClient(settingsFor(peer.slavePath()));
    EXPECT_FALSE(client->open());
    EXPECT_EQ(client->lastOpenError()->systemError, EBUSY) << client->lastOpenError()->message;
    ::CloseHandle(other);
}

// Every listed rate opens and answers, at that rate. Only a port that cannot run a rate refuses
// it, saying so: Wine runs 14400 on a pseudo-terminal as 38400 and reports that, so there the
// read-back refuses 14400 rather than talk at the wrong rate; Windows itself has CBR_14400 on
// every port.
TEST(WindowsSerialLine, EveryListedRateOpensOrIsRefusedAsUnrunnable) {
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    for (const int baud : {1200, 2400, 4800, 9600, 14400, 19200, 38400}) {
        for (const Parity parity : {Parity::Even, Parity::None}) {
            SCOPED_TRACE(std::to_string(baud) + (parity == Parity::Even ? " 8-E-1" : " 8-N-1"));
            SerialSettings s = settingsFor(peer.slavePath());
            s.baud = baud;
            s.parity = parity;
            auto client = modbus::makeSerialClient(s);
            if (!client->open()) {
                ASSERT_TRUE(client->lastOpenError().has_value());
                EXPECT_EQ(client->lastOpenError()->message,
                          "cannot open " + s.port + ": port cannot run at 14400 baud");
                EXPECT_TRUE(baud == 14400 && underWine()) << "refused on Windows itself";
                continue;
            }
            EXPECT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), 42).answered());
            // Wine lets a second handle look: the port runs the rate asked for, not another.
            if (underWine()) {
                const std::optional<PortState> now = portState(s.port);
                ASSERT_TRUE(now.has_value());
                EXPECT_EQ(now->baud, static_cast<DWORD>(baud));
            }
        }
    }
}

// A station search tries one rate after another: the port is left as the client found it.
TEST(WindowsSerialLine, ClosingPutsThePortBackAsItWasFound) {
    ScriptedPtyPeer peer;
    ASSERT_TRUE(peer.ready());
    const std::optional<PortState> found = portState(peer.slavePath(), DWORD{4800});
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->baud, 4800U);

    SerialSettings s = settingsFor(peer.slavePath());
    s.baud = 1200;
    auto client = modbus::makeSerialClient(s);
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;
    ASSERT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), 42).answered());
    client->close();
    std::optional<PortState> after = portState(peer.slavePath());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->baud, found->baud) << "closed";

    s.baud = 38400;
    client = modbus::makeSerialClient(s);
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;
    client.reset();
    after = portState(peer.slavePath());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->baud, found->baud) << "destroyed while open";
    EXPECT_EQ(after->byteSize, found->byteSize);
    EXPECT_EQ(after->stopBits, found->stopBits);
}

// The adapter pulled out while a request waits for its answer: the request ends there as a lost
// connection, long before its time-out, and the port is closed.
TEST(WindowsSerialLine, APortThatGoesAwayInAReadIsALostConnection) {
    const char* vanishing = std::getenv("NIVO_TEST_COM_VANISHING");
    if (vanishing == nullptr || *vanishing == '\0') {
        GTEST_SKIP() << "NIVO_TEST_COM_VANISHING names no port that goes away";
    }
    constexpr auto kLongTimeout = 60s;
    constexpr auto kMuchSooner = 20s;
    SerialSettings s = settingsFor(vanishing);
    s.responseTimeout = kLongTimeout;
    auto client = modbus::makeSerialClient(s);
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;
    auto request = std::async(std::launch::async, [&client] {
        return client->request(modbus::readHoldingRegisters(0, 1), 42);
    });
    ASSERT_EQ(request.wait_for(kMuchSooner), std::future_status::ready) << "still waiting";
    const modbus::RequestResult r = request.get();
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, ErrorKind::Connection) << r.error().message;
    EXPECT_EQ(r.error().message.rfind("lost " + s.port + ": ", 0), 0U) << r.error().message;
    EXPECT_FALSE(client->isOpen());
    // And it stays away: opening again says why.
    EXPECT_FALSE(client->open());
}

}  // namespace
}  // namespace nivo::test
