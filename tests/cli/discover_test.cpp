// nivo-cli discover over a pty against the simulated station, which answers only when the client
// has set the pty to the station's baud rate: a station at another baud rate and slave ID than
// the defaults, the settings given on the command line tried first, a station only the thorough
// search finds, nothing there, and Ctrl+C in the middle of a probe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "modbus/transport/line_settings.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/cli/cli_process.h"

namespace nivo {
namespace {

using namespace std::chrono_literals;
using test::runCli;

// Short: the simulator answers a pty at once.
const std::string kQuickAllowance = "0.02";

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
    sim::Station station({.unit = 247});
    const std::string pty = station.openPty(4800);
    ASSERT_FALSE(pty.empty());
    const test::CliEnd end = runCli({"--serial", pty, "discover", "--allowance", kQuickAllowance});
    EXPECT_EQ(end.status, 0) << end.err;
    // A pty carries no parity: the first frame tried at 4800 is the one that answers.
    EXPECT_EQ(end.out, "Found station 247 at 4800 baud, 8-E-1\n");
    expectConfirmed(station, 247);
    // Requests at the wrong baud rates reached the station as garbage.
    for (const sim::RequestRecord& r : station.requests()) {
        if (r.outcome == sim::kOutcomeAnswered) {
            EXPECT_EQ(r.unit, 247);
        }
    }
}

TEST(CliDiscover, TheConnectionsSettingsAreTriedFirst) {
    sim::Station station({.unit = 9});
    const std::string pty = station.openPty(2400);
    const test::CliEnd end =
        runCli({"--serial", pty, "--baud", "2400", "--frame", "8-N-1", "--unit", "9", "discover"});
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.out, "Found station 9 at 2400 baud, 8-N-1\n");
    EXPECT_EQ(station.requests().size(), 2U) << "the first probe and its confirmation";
}

TEST(CliDiscover, AStationAtAnUnlikelySlaveIdTakesTheThoroughSearch) {
    sim::Station station({.unit = 7});
    const std::string pty = station.openPty(9600);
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
    sim::Station station;
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = station.openPty();
    const test::CliEnd end = runCli({"--serial", pty, "discover", "--allowance", kQuickAllowance});
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(end.out, "");
    EXPECT_NE(
        end.err.find("nivo-cli: No station answered on " + pty +
                     ".\nnivo-cli: Tried 42 probes: 1200, 2400, 4800, 9600, 14400, 19200 and 38400 "
                     "baud; 8-E-1 and 8-N-1; slave IDs 42, 1 and 247 at each.\n"),
        std::string::npos)
        << end.err;
    EXPECT_EQ(station.requests().size(), 42U);

    const test::CliEnd noPort =
        runCli({"--serial", "/dev/nivo-no-such-port", "discover", "--allowance", "0.02"});
    EXPECT_EQ(noPort.status, 3);
    EXPECT_NE(noPort.err.find("Could not open /dev/nivo-no-such-port for the search"),
              std::string::npos)
        << noPort.err;
}

// Ctrl+C in a probe that would wait a minute for its answer ends the search there and then, not
// through the interrupt's last resort a few seconds later.
TEST(CliDiscover, CtrlCEndsTheSearchInTheMiddleOfAProbe) {
    sim::Station station;
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = station.openPty();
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

// The port as another program left it (4800 baud, no parity), and whether a search left it so.
class FoundLine {
public:
    explicit FoundLine(const std::string& pty)
        : fd_(::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0 && modbus::applyRawLine(fd_, kFoundBaud, modbus::Parity::None) == 0) {
            found_ = now();
        }
    }
    ~FoundLine() {
        if (fd_ >= 0) ::close(fd_);
    }
    FoundLine(const FoundLine&) = delete;
    FoundLine& operator=(const FoundLine&) = delete;

    [[nodiscard]] bool ready() const { return found_.has_value(); }
    // "" when the line is as found, else what it is now.
    [[nodiscard]] std::string changes() const {
        const auto n = now();
        if (!n) return "cannot read the line";
        if (n->inputBaud == found_->inputBaud && n->outputBaud == found_->outputBaud &&
            n->parityChecked == found_->parityChecked && n->raw == found_->raw) {
            return "";
        }
        return "left at " + std::to_string(n->outputBaud) + " baud" +
               (n->parityChecked ? ", even parity" : "");
    }

private:
    static constexpr unsigned kFoundBaud = 4800;
    [[nodiscard]] std::optional<modbus::LineSettings> now() const {
        int err = 0;
        return modbus::readLineSettings(fd_, err);
    }

    int fd_;
    std::optional<modbus::LineSettings> found_;
};

// A search sets the line to one setting after another; at its end, found or not, finished or
// cut short by Ctrl+C, the line is as the search found it.
TEST(CliDiscover, ASearchLeavesThePortAsItFoundIt) {
    {
        sim::Station station;
        station.setSilentFor(std::chrono::minutes(10));
        const std::string pty = station.openPty();
        const FoundLine line(pty);
        ASSERT_TRUE(line.ready());
        const test::CliEnd end =
            runCli({"--serial", pty, "discover", "--allowance", kQuickAllowance});
        EXPECT_EQ(end.status, 3) << end.err;
        EXPECT_EQ(line.changes(), "") << "after a quick search";
    }
    {
        sim::Station station({.unit = 7});
        const std::string pty = station.openPty(9600);
        const FoundLine line(pty);
        ASSERT_TRUE(line.ready());
        const test::CliEnd end = runCli({"--serial", pty, "--baud", "9600", "--unit", "7",
                                         "discover", "--allowance", kQuickAllowance});
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(line.changes(), "") << "after a find";
    }
    {
        sim::Station station;
        station.setSilentFor(std::chrono::minutes(10));
        const std::string pty = station.openPty();
        const FoundLine line(pty);
        ASSERT_TRUE(line.ready());
        test::CliProcess cli({"--serial", pty, "discover", "--allowance", "60"});
        ASSERT_TRUE(station.waitForRequests(1, 10s));
        cli.interrupt();
        EXPECT_EQ(cli.finish().status, 130);
        EXPECT_EQ(line.changes(), "") << "after Ctrl+C";
    }
}

// The adapter pulled out in the middle of a probe: the search says the port went away and stops,
// at once; it does not report a search through every setting that never happened.
TEST(CliDiscover, APortThatGoesAwaySaysSoAndStops) {
    sim::Station station;
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = station.openPty();
    test::CliProcess cli({"--serial", pty, "discover", "--allowance", "60"});
    ASSERT_TRUE(station.waitForRequests(1, 10s));
    station.stopRtu();
    const test::CliEnd end = cli.finish();
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(end.out, "");
    EXPECT_NE(end.err.find("nivo-cli: Lost " + pty + " during the search, after 1 of 42 probes: "),
              std::string::npos)
        << end.err;
    EXPECT_EQ(end.err.find("No station answered"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("--thorough"), std::string::npos) << end.err;
}

}  // namespace
}  // namespace nivo
