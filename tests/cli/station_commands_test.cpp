// nivo-cli against the simulated station over TCP and over a pty: what reaches the station for
// each command (the words and registers the program's command dialog sends), the exit statuses,
// and Ctrl+C or SIGTERM during a command that keeps retrying or a read that waits.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/station.h"
#include "station/register_map.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/sent_requests.h"
#include "tests/support/serial_pair.h"

namespace nivo {
namespace {

using namespace std::chrono_literals;
using test::runCli;

constexpr int kWrite = 16;
constexpr int kRead = 3;
constexpr modbus::ExceptionCode kServerDeviceFailure = modbus::ExceptionCode::ServerDeviceFailure;

using Request = test::Sent;

// Each command with the requests the command dialog sends for it: the command table's words,
// written out here as numbers so that a changed table can't pass unnoticed.
struct CommandCase {
    std::vector<std::string> args;
    std::vector<Request> expected;
    std::string printed;  // standard output
};

const std::vector<CommandCase> kCommandCases = {
    {{"mode", "modbus"},
     {{kWrite, 43, 2, {100, 0xA5C1}}},
     "Success: Successfully sent Modbus Only command.\n"},
    {{"mode", "cellular"},
     {{kWrite, 43, 2, {1, 0xA5C1}}},
     "Success: Successfully sent Cellular Only command.\n"},
    {{"night-sleep", "on"},
     {{kWrite, 48, 1, {1}}},
     "Success: Successfully sent Night Sleep ON command.\n"},
    {{"night-sleep", "off"},
     {{kWrite, 48, 1, {0}}},
     "Success: Successfully sent Night Sleep OFF command.\n"},
    {{"norm", "clean", "-5"},
     {{kWrite, 44, 1, {0xA5C4}}, {kWrite, 6, 1, {65531}}},
     "Success: Clean normalisation value set to -5.\n"},
    {{"norm", "soiled", "+30"},
     {{kWrite, 44, 1, {0xA5C4}}, {kWrite, 7, 1, {30}}},
     "Success: Soiled normalisation value set to 30.\n"},
    {{"config", "--address", "7", "--baud", "9600", "--frame", "8-N-1", "--yes"},
     {{kWrite, 40, 5, {7, 9600, 0, 100, 0xA5C2}}},
     "Success: Successfully sent Modbus Config command.\n"},
    {{"config", "--address", "250", "--yes"},
     {{kWrite, 40, 5, {250, 19200, 4, 100, 0xA5C2}}},
     "Success: Successfully sent Modbus Config command.\n"},
    {{"auto-normalize"},
     {{kWrite, 44, 1, {0xA5C3}}, {kRead, 46, 1, {}}},
     "Success: Normalization success! Update values to see new readings.\n"},
    {{"read", "--format", "csv"}, {{kRead, 0, 11, {}}}, ""},
    {{"fw"}, {{kRead, 51, 1, {}}}, "Current firmware version: 40\n"},
};

class CliOverTcp : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
    }
    std::vector<std::string> at(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--tcp", "127.0.0.1:" + std::to_string(port_)});
        return args;
    }

    sim::Station station_;
    uint16_t port_ = 0;
};

TEST_F(CliOverTcp, EachCommandSendsTheDialogsWordsAndRegisters) {
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        station_.clearRequests();
        const test::CliEnd end = runCli(at(c.args));
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(test::sent(station_), c.expected);
        if (!c.printed.empty()) {
            EXPECT_EQ(end.out, c.printed);
        }
    }
}

TEST(CliOverPty, CommandsAndReadsGoOutAsRtuFrames) {
    test::PairHold hold;  // first: let go only after the station stopped serving the pair
    sim::Station station;
    const std::string pty = test::serveOverSerial(station, hold);
    ASSERT_FALSE(pty.empty());
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.args.front());
        station.clearRequests();
        std::vector<std::string> args{"--serial", pty, "--baud", "19200", "--frame", "8-E-1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliEnd end = runCli(args);
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(test::sent(station), c.expected);
        for (const sim::RequestRecord& r : station.requests())
            EXPECT_EQ(r.transport, sim::kTransportRtu);
    }
}

TEST(CliOverPty, ScanFindsTheStationsSlaveId) {
    sim::StationConfig cfg;
    cfg.unit = 2;
    test::PairHold hold;  // first: let go only after the station stopped serving the pair
    sim::Station station(cfg);
    const std::string pty = test::serveOverSerial(station, hold);
    ASSERT_FALSE(pty.empty());
    const test::CliEnd end = runCli({"--serial", pty, "scan"});
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.out, "2\n");
    EXPECT_NE(end.err.find("Scanning via Serial " + pty + "..."), std::string::npos) << end.err;
}

TEST_F(CliOverTcp, ScanFindsTheStationsSlaveId) {
    sim::StationConfig cfg = station_.config();
    cfg.unit = 3;
    station_.setConfig(cfg);
    const test::CliEnd end = runCli(at({"--timeout", "1", "scan"}));
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.out, "3\n");
    std::vector<int> units;
    for (const sim::RequestRecord& r : station_.requests()) {
        EXPECT_EQ(r.function, kRead);
        EXPECT_EQ(r.address, 0);
        EXPECT_EQ(r.count, 1);
        units.push_back(r.unit);
    }
    EXPECT_EQ(units, (std::vector<int>{1, 2, 3}));
}

TEST_F(CliOverTcp, ConfigAsksBeforeWritingAndSendsNothingWithoutAYes) {
    const std::vector<std::string> args = at({"config", "--address", "9"});
    const test::CliEnd refused = runCli(args, "n\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("[y/N]"), std::string::npos) << refused.err;
    EXPECT_TRUE(station_.requests().empty());

    const test::CliEnd agreed = runCli(args, "y\n");
    EXPECT_EQ(agreed.status, 0) << agreed.err;
    EXPECT_EQ(test::sent(station_),
              (std::vector<Request>{{kWrite, 40, 5, {9, 19200, 4, 100, 0xA5C2}}}));
}

// Exit statuses: a silent station, the station's exception or failed outcome, bad input.
struct StatusCase {
    std::string name;
    std::function<void(sim::Station&)> arrange;
    std::vector<std::string> args;
    int status;
    std::string message;  // part of standard error
};

TEST_F(CliOverTcp, ExitStatuses) {
    const auto silent = [](sim::Station& s) { s.injectFault(sim::Fault::Silent, -1); };
    const auto nothing = [](sim::Station&) {};
    const std::vector<StatusCase> cases = {
        {"read answered", nothing, {"read"}, 0, ""},
        {"read silent", silent, {"--timeout", "1", "read"}, 3, "TimeoutError"},
        {"fw silent", silent, {"--timeout", "1", "fw"}, 3, "Old FW version (<v37) or TIMEOUT"},
        {"mode silent",
         silent,
         {"--timeout", "1", "mode", "modbus", "--max-time", "1"},
         3,
         "Timeout: Could not send command \u2013 connection timed out."},
        {"read exception",
         [](sim::Station& s) { s.setExceptionFor(0, kServerDeviceFailure); },
         {"read"},
         1,
         "exception 4"},
        {"fw old firmware",
         [](sim::Station& s) {
             sim::StationConfig cfg = s.config();
             cfg.firmware.reset();
             s.setConfig(cfg);
         },
         {"fw"},
         1,
         "Old FW version (<v37) or TIMEOUT (the station answered with exception 2)"},
        {"auto-normalize failed outcome",
         [](sim::Station& s) {
             sim::StationConfig cfg = s.config();
             cfg.autoNormCode = station::kAutoNormFailedSunlight;
             s.setConfig(cfg);
         },
         {"auto-normalize"},
         1,
         "Failed: Normalization failed \u2013 not enough sunlight."},
        {"auto-normalize not required",
         [](sim::Station& s) {
             sim::StationConfig cfg = s.config();
             cfg.autoNormCode = station::kAutoNormNotRequired;
             s.setConfig(cfg);
         },
         {"auto-normalize"},
         0,
         ""},
        {"norm out of range",
         nothing,
         {"norm", "clean", "31"},
         2,
         "Out of Range: Normalisation value must be between -30 and +30.\nnivo-cli: Entered: 31"},
        {"norm not a number",
         nothing,
         {"norm", "soiled", "1.5"},
         2,
         "Invalid Value: Please enter a whole number between -30 and +30."},
        {"config address",
         nothing,
         {"config", "--address", "256", "--yes"},
         2,
         "Input Error: Slave Address must be between 1 and 255."},
        {"config baud",
         nothing,
         {"config", "--address", "5", "--baud", "1234", "--yes"},
         2,
         "Input Error: Baud rate 1234 is not compatible."},
        {"config address text",
         nothing,
         {"config", "--address", "x", "--yes"},
         2,
         "Input Error: Slave Address must be a number."},
        {"unknown option", nothing, {"read", "--fast"}, 2, "unknown option: --fast"},
        // A wait beyond the clock's range would read back to back: refused before any read.
        {"huge interval",
         nothing,
         {"read", "--every", "1e10", "--count", "3"},
         2,
         "--every must be a number of seconds above 0, at most 86400"},
        {"unknown command", nothing, {"reboot"}, 2, "unknown command: reboot"},
        {"unit out of range", nothing, {"--unit", "0", "read"}, 2, "--unit"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Station& s = station_;
        s.clearFaults();
        s.setExceptionFor(0, std::nullopt);
        s.setConfig(sim::StationConfig{});
        s.clearRequests();
        c.arrange(s);
        const test::CliEnd end = runCli(at(c.args));
        EXPECT_EQ(end.status, c.status) << end.err;
        EXPECT_NE(end.err.find(c.message), std::string::npos) << end.err;
        if (c.status == 2) {
            EXPECT_TRUE(s.requests().empty()) << "bad input must send nothing";
        }
    }
}

TEST(CliExitStatus, NoConnectionIsThree) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    station.stopTcp();  // a port where nobody listens now
    const test::CliEnd tcp = runCli({"--tcp", "127.0.0.1:" + std::to_string(port), "fw"});
    EXPECT_EQ(tcp.status, 3);
    EXPECT_NE(tcp.err.find("Could not connect to 127.0.0.1:" + std::to_string(port) + "."),
              std::string::npos)
        << tcp.err;
    const test::CliEnd serial = runCli({"--serial", "/dev/nonexistent-tty", "read"});
    EXPECT_EQ(serial.status, 3);
    EXPECT_NE(serial.err.find("Could not connect to /dev/nonexistent-tty."), std::string::npos)
        << serial.err;
}

TEST_F(CliOverTcp, CtrlCDuringARetryingCommandCancelsItAsTheDialogDoes) {
    if (!test::kCanPressCtrlC) GTEST_SKIP() << test::kNoCtrlC;
    // Every write to the communication-mode register gets an exception: the writer keeps trying.
    station_.setExceptionFor(station::kRegCommMode, kServerDeviceFailure);
    test::CliProcess cli(at({"mode", "cellular"}));
    ASSERT_TRUE(station_.waitForRequests(3, 30s)) << "the command is retried";
    cli.interrupt();
    const test::CliEnd end = cli.finish();
    EXPECT_EQ(end.status, 130) << end.err;
    EXPECT_NE(end.err.find("Cancelled: Command was cancelled."), std::string::npos) << end.err;
    EXPECT_TRUE(end.out.empty()) << end.out;
}

// A read changes nothing at the station, so a stop ends the one under way at once, whatever its
// time-out: Ctrl+C and SIGTERM (a service stopped) alike, for one station and for a fleet, and
// the read cut off is no failure to tell.
TEST_F(CliOverTcp, CtrlCOrSigtermEndsTheReadUnderWayAtOnce) {
    if (!test::kCanPressCtrlC) GTEST_SKIP() << test::kNoCtrlC;
    struct Case {
        const char* name;
        int signal;
        std::vector<std::string> args;
        int status;
    };
    const std::string other = "127.0.0.1:" + std::to_string(port_);
    const std::vector<Case> cases = {
        {"Ctrl+C, one station", SIGINT, {"--timeout", "60", "read"}, 130},
        {"SIGTERM, one station", SIGTERM, {"--timeout", "60", "read", "--every", "1"}, 143},
        {"SIGTERM, firmware", SIGTERM, {"--timeout", "60", "fw"}, 143},
        {"Ctrl+C, a fleet", SIGINT, {"--timeout", "60", "--tcp", other + "/7", "read"}, 130},
    };
    station_.injectFault(sim::Fault::Silent, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station_.clearRequests();
        test::CliProcess cli(at(c.args));
        ASSERT_TRUE(station_.waitForRequests(1, 30s));
        cli.signal(c.signal);
        const test::CliEnd end = cli.finish();
        EXPECT_EQ(end.status, c.status) << end.err;
        EXPECT_NE(end.err.find("stopping after the request under way"), std::string::npos)
            << end.err;
        // Not the last resort after the grace: the read itself ended.
        EXPECT_EQ(end.err.find("nivo-cli: interrupted"), std::string::npos) << end.err;
        EXPECT_EQ(end.err.find("nivo-cli: terminated\n"), std::string::npos) << end.err;
        EXPECT_EQ(end.err.find("lost"), std::string::npos) << end.err;
        EXPECT_TRUE(end.out.empty()) << end.out;
        EXPECT_EQ(station_.requests().size(), 1U) << "no send after the stop";
    }
}

TEST_F(CliOverTcp, ASecondCtrlCLeavesAtOnce) {
    if (!test::kCanPressCtrlC) GTEST_SKIP() << test::kNoCtrlC;
    // A command's request is not cut off: it would wait out its 60 s for the silent station. The
    // second Ctrl+C does not wait for the grace period, so the station never sees a second send.
    station_.injectFault(sim::Fault::Silent, -1);
    test::CliProcess cli(at({"--timeout", "60", "night-sleep", "on"}));
    ASSERT_TRUE(station_.waitForRequests(1, 30s));
    cli.interrupt();
    ASSERT_TRUE(cli.waitForError("Ctrl+C again to leave at once")) << cli.err();
    cli.interrupt();
    const test::CliEnd end = cli.finish();
    EXPECT_EQ(end.status, 130) << end.err;
    EXPECT_NE(end.err.find("nivo-cli: interrupted"), std::string::npos) << end.err;
    EXPECT_EQ(station_.requests().size(), 1U);
}

TEST_F(CliOverTcp, CtrlCAtTheConfirmationQuestionLeavesAtOnce) {
    if (!test::kCanPressCtrlC) GTEST_SKIP() << test::kNoCtrlC;
    // An answer typed after the Ctrl+C is never read: the program has left.
    test::CliProcess cli(at({"config", "--address", "7"}), {}, NIVO_CLI_PROGRAM, true);
    ASSERT_TRUE(cli.waitForError("[y/N]")) << cli.err();
    // The answer comes only once the program took the Ctrl+C (it may have left already).
    (void)cli.interruptAndWaitTaken();
    cli.answer("y\n");
    const test::CliEnd end = cli.finish();
    EXPECT_EQ(end.status, 130) << end.err;
    EXPECT_NE(end.err.find("nivo-cli: interrupted"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("Cancelled"), std::string::npos) << end.err;
    EXPECT_TRUE(station_.requests().empty()) << "nothing may be written after Ctrl+C";
}

TEST_F(CliOverTcp, CtrlCAfterTheStationTookTheCommandSaysItIsInEffect) {
    if (!test::kCanPressCtrlC) GTEST_SKIP() << test::kNoCtrlC;
    // The write is acknowledged; the outcome of the normalization then takes long.
    sim::StationConfig cfg = station_.config();
    cfg.autoNormDelay = 60s;
    station_.setConfig(cfg);
    test::CliProcess cli(at({"auto-normalize"}));
    ASSERT_TRUE(station_.waitForRequests(2, 30s)) << "the write and a first ask for the outcome";
    cli.interrupt();
    const test::CliEnd end = cli.finish();
    EXPECT_EQ(end.status, 130) << end.err;
    EXPECT_NE(end.err.find("Cancelled: Command was cancelled, but the station had already "
                           "acknowledged it: the command is in effect."),
              std::string::npos)
        << end.err;
}

}  // namespace
}  // namespace nivo
