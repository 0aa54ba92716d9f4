// nivo-station-sim's command line on Windows: a serial port is a COM port and nothing else, the
// help says so, and pseudo-terminals are refused with the way to do without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/program/cli.h"
#include "sim/wire/serial_line.h"

namespace nivo::sim::test {
namespace {

// Checks the Windows rules for serial ports through parseCli() and the help text. Names that are
// not plain COM ports are refused with a message quoting them, COM0 and COM256 lying just outside
// the range; accepted names come back exactly as typed, so "com12" keeps its lower case.
TEST(CliArgumentsOnWindows, OnlyAComPortIsASerialPort) {
    for (const char* bad : {"/dev/ttyS0", "COM0", "COM256", "\\\\.\\COM5", "\\\\.\\PhysicalDrive0",
                            "C:\\Windows\\win.ini", "LPT1", "COM 3"}) {
        SCOPED_TRACE(bad);
        const std::vector<std::string_view> args = {"--rtu", bad};
        const auto result = parseCli(args);
        const auto* error = std::get_if<CliError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message,
                  std::string("--rtu: expected a COM port from COM1 to COM255, got '") + bad + "'");
    }
    for (const char* good : {"COM3", "com12", "COM255"}) {
        SCOPED_TRACE(good);
        const std::vector<std::string_view> args = {"--rtu", good};
        const auto result = parseCli(args);
        ASSERT_TRUE(std::holds_alternative<CliOptions>(result))
            << std::get<CliError>(result).message;
        EXPECT_EQ(std::get<CliOptions>(result).rtuPath, good);
    }
}

TEST(CliArgumentsOnWindows, TheHelpNamesComPortsAndPseudoTerminalsAreRefused) {
    // The help must fit the platform: it gives the COM range and the Windows ways to stop, and
    // mentions no device path.
    const std::string usage = cliUsage();
    EXPECT_NE(usage.find("  --rtu PORT             Modbus RTU on a serial port, COM1 to COM255"),
              std::string::npos)
        << usage;
    EXPECT_NE(usage.find("Serves until Ctrl+C or Ctrl+Break."), std::string::npos) << usage;
    EXPECT_EQ(usage.find("/dev/"), std::string::npos) << usage;
    // Holds a value only where pseudo-terminals are refused; the text must offer a serial port as
    // the way out.
    const auto why = pseudoTerminalRefusal();
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find("--rtu COM5"), std::string::npos) << *why;
}

}  // namespace
}  // namespace nivo::sim::test
