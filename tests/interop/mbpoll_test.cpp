// The simulator against a client we did not write: mbpoll reads and writes it over TCP and over
// the simulator's pty. Frames that only agree with our own codec would fail here.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/concat.h"
#include "sim/station.h"
#include "station/register_map.h"

namespace nivo::sim::test {
namespace {

using namespace nivo::station;

constexpr const char* kMbpoll = "/usr/bin/mbpoll";
constexpr uint16_t kBlockBase = 1000;  // register i of the block holds 1000 + i

enum class Wire { Tcp, Rtu };

struct MbpollCase {
    const char* name;
    Wire wire;
    StationConfig config;
    std::string args;    // mbpoll's -r is 1-based: register n is -r n+1
    std::string values;  // to write; they follow the device or host
    std::vector<std::string> expectedOutput;
    std::function<void(const Station&)> check;
};

std::vector<std::string> blockLines() {
    std::vector<std::string> lines;
    for (uint16_t i = 0; i < kMeasBlockCount; ++i) {
        lines.push_back(
            concat("[", std::to_string(i + 1), "]: \t", std::to_string(kBlockBase + i)));
    }
    return lines;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    ::pclose(p);
    return out;
}

void PrintTo(const MbpollCase& c, std::ostream* os) {
    *os << c.name;
}

class Mbpoll : public ::testing::TestWithParam<MbpollCase> {};

TEST_P(Mbpoll, TalksToTheSimulator) {
    if (::access(kMbpoll, X_OK) != 0) GTEST_SKIP() << kMbpoll << " is not installed";
    const MbpollCase& c = GetParam();
    Station station(c.config);
    for (uint16_t i = 0; i < kMeasBlockCount; ++i)
        station.setReg(i, kBlockBase + i);
    station.setReg(kRegCommMode, kCommModeCellularOnly);

    std::string target;
    if (c.wire == Wire::Tcp) {
        const uint16_t port = station.listenTcp();
        ASSERT_NE(port, 0);
        target = "-m tcp -p " + std::to_string(port) + " 127.0.0.1";
    } else {
        const std::string pty = station.openPty();
        ASSERT_FALSE(pty.empty());
        target = "-m rtu -b 19200 -P even " + pty;
    }
    const std::string out =
        run(std::string(kMbpoll) + " -1 -t 4 " + c.args + " " + target + " " + c.values);
    std::string missing;
    for (const std::string& line : c.expectedOutput) {
        if (out.find(line) == std::string::npos) missing += "  " + line + "\n";
    }
    EXPECT_TRUE(missing.empty()) << "missing:\n" << missing << "in mbpoll's output:\n" << out;
    if (c.check) c.check(station);
}

const std::string kBlock = "-a 42 -r 1 -c 11";
const std::string kModbusOnly =
    std::to_string(kCommModeModbusOnly) + " " + std::to_string(kModeApplyCode);
// libmodbus, under mbpoll, can't address unit ids above 247 (the sim tests cover 250).
constexpr int kHighestMbpollUnit = 247;

// GCC 12 warns (-Wmaybe-uninitialized, a false positive) that the cases' default StationConfig
// strings may be destroyed uninitialized, in an optimised build; here alone it is silenced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::vector<MbpollCase> mbpollCases() {
    return {MbpollCase{"TcpReadsTheBlock", Wire::Tcp, {}, kBlock, "", blockLines(), {}},
            MbpollCase{"RtuReadsTheBlock", Wire::Rtu, {}, kBlock, "", blockLines(), {}},
            MbpollCase{"RtuHighUnit",
                       Wire::Rtu,
                       {.unit = kHighestMbpollUnit},
                       "-a " + std::to_string(kHighestMbpollUnit) + " -r 1 -c 11",
                       "",
                       blockLines(),
                       {}},
            MbpollCase{"TcpWritesTheModeCommand",
                       Wire::Tcp,
                       {},
                       "-a 42 -r 44",
                       kModbusOnly,
                       {"Written 2 references"},
                       [](const Station& s) {
                           EXPECT_EQ(s.reg(kRegCommMode), kCommModeModbusOnly);
                           EXPECT_EQ(s.reg(kRegCommand), kModeApplyCode);
                       }},
            MbpollCase{"TcpSingleWriteIsAnIllegalFunction",
                       Wire::Tcp,
                       {},
                       "-a 42 -r 49",
                       "1",
                       {"Illegal function"},
                       [](const Station& s) { EXPECT_EQ(s.reg(kRegNightSleep), kNightSleepOff); }},
            MbpollCase{"RtuOldFirmware",
                       Wire::Rtu,
                       {.firmware = std::nullopt},
                       "-a 42 -r 52",
                       "",
                       {"Illegal data address"},
                       {}}};
}
#pragma GCC diagnostic pop

INSTANTIATE_TEST_SUITE_P(Table, Mbpoll, ::testing::ValuesIn(mbpollCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nivo::sim::test
