// nivo-cli discover over a pty against the simulated station, which answers only when the client
// has set the pty to the station's baud rate (on Windows over the COM pair, where it answers at
// any): a station at another baud rate and slave ID than the defaults, the settings given on the
// command line tried first, a station only the thorough search finds, nothing there, and Ctrl+C
// in the middle of a probe. What only a pty shows is in discover_posix_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sim/station.h"
#include "station/register_map.h"
#include "tests/cli/cli_process.h"
#include "tests/support/serial_pair.h"

namespace nivo {
namespace {

using namespace std::chrono_literals;
using test::runCli;

// Short: the simulator answers a pty at once (longer over the COM pair).
const std::string kQuickAllowance = test::kLineAllowanceText;
// The one speed of a station's that not every port can run at.
constexpr unsigned kOddBaud = 14400;

// A probe and the read that confirms it, both answered, are the last two requests.
void expectConfirmed(const sim::Station& station, int unit) {
    const std::vector<sim::RequestRecord> log = station.requests();
    ASSERT_GE(log.size(), 2U);
    for (size_t i = log.size() - 2; i < log.size(); ++i) {
        EXPECT_EQ(log[i].unit, unit);
        EXPECT_EQ(log[i].function, 3);
        EXPECT_EQ(log[i].address, 0);
        EXPECT_EQ(log[i].count, 1);
        EXPECT_EQ(log[i].outcome, sim::kOutcomeAnswered);
    }
}

TEST(CliDiscover, FindsAStationAtAnotherBaudRateAndSlaveId) {
    constexpr int kStationBaud = 4800;
    // Over the COM pair the station answers the first setting tried.
    constexpr int kFoundBaud = test::kSerialLineIsAPty ? kStationBaud : station::kDefaultBaud;
    test::PairHold hold;
    sim::Station station({.unit = 247});
    const std::string pty = test::serveOverSerial(station, hold, kStationBaud);
    ASSERT_FALSE(pty.empty());
    const test::CliEnd end = runCli({"--serial", pty, "discover", "--allowance", kQuickAllowance});
    EXPECT_EQ(end.status, 0) << end.err;
    // A pty carries no parity: the first frame tried at 4800 is the one that answers.
    EXPECT_EQ(end.out, "Found station 247 at " + std::to_string(kFoundBaud) + " baud, 8-E-1\n");
    expectConfirmed(station, 247);
    // Requests at the wrong baud rates reached the station as garbage.
    for (const sim::RequestRecord& r : station.requests()) {
        if (r.outcome == sim::kOutcomeAnswered) {
            EXPECT_EQ(r.unit, 247);
        }
    }
}

TEST(CliDiscover, TheConnectionsSettingsAreTriedFirst) {
    test::PairHold hold;
    sim::Station station({.unit = 9});
    const std::string pty = test::serveOverSerial(station, hold, 2400);
    const test::CliEnd end =
        runCli({"--serial", pty, "--baud", "2400", "--frame", "8-N-1", "--unit", "9", "discover"});
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.out, "Found station 9 at 2400 baud, 8-N-1\n");
    EXPECT_EQ(station.requests().size(), 2U) << "the first probe and its confirmation";
}

TEST(CliDiscover, AStationAtAnUnlikelySlaveIdTakesTheThoroughSearch) {
    test::PairHold hold;
    sim::Station station({.unit = 7});
    const std::string pty = test::serveOverSerial(station, hold, 9600);
    const std::vector<std::string> args = {"--serial", pty,           "--baud",       "9600",
                                           "discover", "--allowance", kQuickAllowance};
    const test::CliEnd quick = runCli(args);
    EXPECT_EQ(quick.status, 3);
    EXPECT_EQ(quick.out, "");
    EXPECT_NE(quick.err.find("--thorough tries every slave ID at every setting."),
              std::string::npos)
        << quick.err;

    std::vector<std::string> thorough = args;
    thorough.push_back("--thorough");
    const test::CliEnd end = runCli(thorough);
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.out, "Found station 7 at 9600 baud, 8-E-1\n");
    EXPECT_EQ(end.err.find("probe 1 of"), std::string::npos) << "not a terminal: " << end.err;
    expectConfirmed(station, 7);
}

TEST(CliDiscover, NothingThereSaysWhatWasTried) {
    test::PairHold hold;
    sim::Station station;
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = test::serveOverSerial(station, hold);
    // A port that cannot run at 14400 baud (a pty behind Wine) is searched at the other speeds.
    const bool everySpeed = test::portRunsAt(pty, kOddBaud);
    const test::CliEnd end = runCli({"--serial", pty, "discover", "--allowance", kQuickAllowance});
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(end.out, "");
    const std::string refused = "cannot open " + pty + ": port cannot run at 14400 baud.\n";
    const std::string tried =
        everySpeed ? "Tried 42 probes: 1200, 2400, 4800, 9600, 14400, 19200 and 38400 baud; 8-E-1 "
                     "and 8-N-1; slave IDs 42, 1 and 247 at each.\n"
                   : "Tried 36 probes: 1200, 2400, 4800, 9600, 19200 and 38400 baud; 8-E-1 and "
                     "8-N-1; slave IDs 42, 1 and 247 at each.\n"
                     "nivo-cli: Not tried at 14400 baud, 8-E-1: " +
                         refused + "nivo-cli: Not tried at 14400 baud, 8-N-1: " + refused;
    EXPECT_NE(end.err.find("nivo-cli: No station answered on " + pty + ".\nnivo-cli: " + tried),
              std::string::npos)
        << end.err;
    EXPECT_EQ(station.requests().size(), everySpeed ? 42U : 36U);

    const test::CliEnd noPort =
        runCli({"--serial", test::kMissingPort, "discover", "--allowance", "0.02"});
    EXPECT_EQ(noPort.status, 3);
    EXPECT_NE(
        noPort.err.find("Could not open " + std::string(test::kMissingPort) + " for the search"),
        std::string::npos)
        << noPort.err;
}

// Ctrl+C in a probe that would wait a minute for its answer ends the search there and then, not
// through the interrupt's last resort a few seconds later.
TEST(CliDiscover, CtrlCEndsTheSearchInTheMiddleOfAProbe) {
    if (!test::kCanPressCtrlC) GTEST_SKIP() << test::kNoCtrlC;
    test::PairHold hold;
    sim::Station station;
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = test::serveOverSerial(station, hold);
    test::CliProcess cli({"--serial", pty, "discover", "--allowance", "60"});
    ASSERT_TRUE(station.waitForRequests(1, 10s));
    cli.interrupt();
    const test::CliEnd end = cli.finish();
    EXPECT_EQ(end.status, 130);
    EXPECT_NE(end.err.find("Cancelled after 1 of 42 probes on " + pty + "."), std::string::npos)
        << end.err;
    EXPECT_EQ(end.err.find("nivo-cli: interrupted"), std::string::npos) << "cut off, not cancelled";
    EXPECT_EQ(end.out, "");
}

}  // namespace
}  // namespace nivo
