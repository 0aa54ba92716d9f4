// nivo-cli discover over a pty, where only a pty will do: the line as the search found it, read
// back through a second descriptor the test holds on the pty all along; and the pty closed under
// a probe, as an adapter pulled out. The COM pair of the Windows tests has neither: a COM port
// opens for one handle only, and its ports stay when the station lets go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "modbus/transport/line_settings.h"
#include "sim/station.h"
#include "tests/cli/cli_process.h"

namespace nivo {
namespace {

using namespace std::chrono_literals;
using test::runCli;

// Short: the simulator answers a pty at once.
const std::string kQuickAllowance = "0.02";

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
