// A station of the other platform's, named by the environment, read and written as the program
// does: NIVO_TEST_STATION_SERIAL (a COM port, or a pty's path) and NIVO_TEST_STATION_TCP
// (HOST:PORT), each a simulator at its defaults (unit 42, 19200 baud, 8-E-1). test.sh's windows
// stage points the Windows build at the Linux simulator and the Linux build at the Windows one;
// elsewhere these tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "station/register_map.h"

namespace nivo::test {
namespace {

using namespace nivo::station;

constexpr int kUnit = kDefaultSlaveId;
constexpr uint16_t kFirmware = 40;  // the simulator's default

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Reads the measurement block and the firmware register, turns night sleep on and reads it back.
void talkTo(modbus::ModbusClient& client) {
    ASSERT_TRUE(client.open()) << client.lastOpenError()->message;
    const modbus::RequestResult block =
        client.request(modbus::readHoldingRegisters(kMeasBlockStart, kMeasBlockCount), kUnit);
    ASSERT_TRUE(block.answered()) << (block.raised() ? block.error().message : "exception");
    EXPECT_EQ(block.response().registers.size(), kMeasBlockCount);
    const modbus::RequestResult fw =
        client.request(modbus::readHoldingRegisters(kRegFirmwareVersion, 1), kUnit);
    ASSERT_TRUE(fw.answered());
    EXPECT_EQ(fw.response().registers, std::vector<uint16_t>{kFirmware});
    const std::vector<uint16_t> on{kNightSleepOn};
    ASSERT_TRUE(
        client.request(modbus::writeMultipleRegisters(kRegNightSleep, on), kUnit).answered());
    const modbus::RequestResult back =
        client.request(modbus::readHoldingRegisters(kRegNightSleep, 1), kUnit);
    ASSERT_TRUE(back.answered());
    EXPECT_EQ(back.response().registers, on);
    // Another unit is not there: silence, as on a real bus.
    EXPECT_EQ(client.request(modbus::readHoldingRegisters(0, 1), kUnit + 1).error().kind,
              modbus::ErrorKind::NoReply);
}

TEST(StationOnTheLine, AnswersOverTheSerialLine) {
    const std::string port = fromEnvironment("NIVO_TEST_STATION_SERIAL");
    if (port.empty()) GTEST_SKIP() << "NIVO_TEST_STATION_SERIAL names no station's line";
    modbus::SerialSettings s;
    s.port = port;
    s.responseTimeout = modbus::Seconds{1};
    const auto client = modbus::makeSerialClient(s);
    talkTo(*client);
}

TEST(StationOnTheLine, AnswersOverTcp) {
    const std::string where = fromEnvironment("NIVO_TEST_STATION_TCP");
    if (where.empty()) GTEST_SKIP() << "NIVO_TEST_STATION_TCP names no station";
    modbus::TcpSettings s;
    s.host = where.substr(0, where.rfind(':'));
    s.port = std::stoi(where.substr(where.rfind(':') + 1));
    s.timeout = modbus::Seconds{3};
    s.keepOpenAfterFailure = true;
    const auto client = modbus::makeTcpClient(s);
    talkTo(*client);
}

}  // namespace
}  // namespace nivo::test
