// nivo-station-sim's command line: the rules on the switches, with a serial port named as this
// platform names one.
#include <gtest/gtest.h>

#include "modbus/transport/serial_line.h"
#include "sim/program/cli.h"
#include "station/register_map.h"

namespace nivo::sim::test {
namespace {

using namespace std::chrono_literals;

// Checks the command-line parser from both sides. parseCli() returns either the options or an
// error, so each test first settles which of the two it got and only then looks inside. Rejected
// lines are compared by a piece of their message; accepted ones are read back field by field,
// including settings that one switch writes to two places, the serial line and the station's
// registers. The last test ties the help text to the list of switches.
const std::string kPort(modbus::exampleSerialPort());

// Lets tests write the arguments as a braced list. The vector lasts only for the call, but the
// views in it point at string literals or kPort, which live as long as the program.
std::variant<CliOptions, CliError> parse(std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> v(args);
    return parseCli(v);
}

// One rejected command line. Only part of the message is given, so wording around it may change
// without touching the table.
struct BadArgs {
    std::vector<std::string_view> args;
    const char* message;  // part of the error
};

TEST(CliArguments, BadArgumentsAreNamed) {
    // Where a transport is needed, a row names a valid one, so the complaint is about the switch
    // under test and not about a missing transport. Numbers sit outside their range: unit 0 and
    // 256 just around 1 to 255, port and firmware 70000 above the 65535 that 16 bits hold.
    const BadArgs cases[] = {
        {{}, "give --tcp, --pty or --rtu"},
        {{"--tcp"}, "--tcp needs a value"},
        {{"--tcp", "127.0.0.1"}, "HOST:PORT"},
        {{"--tcp", "127.0.0.1:70000"}, "HOST:PORT"},
        {{"--tcp", ":502"}, "HOST:PORT"},
        {{"--pty", "--unit", "0"}, "--unit: expected a unit id from 1 to 255, got '0'"},
        {{"--pty", "--unit", "256"}, "from 1 to 255"},
        {{"--pty", "--unit", "4x"}, "got '4x'"},
        {{"--pty", "--fw", "70000"}, "--fw"},
        {{"--pty", "--fw", "5", "--old-fw"}, "--fw and --old-fw exclude each other"},
        {{"--pty", "--rtu", kPort}, "--pty and --rtu exclude each other"},
        {{"--pty", "--parity", "E"}, "--parity sets a serial device and needs --rtu"},
        {{"--tcp", "127.0.0.1:0", "--baud", "9600"}, "need --pty or --rtu"},
        {{"--tcp", "127.0.0.1:0", "--frame", "8-N-1"}, "need --pty or --rtu"},
        {{"--rtu", kPort, "--frame", "8-O-1"}, "8-N-1 or 8-E-1"},
        {{"--rtu", kPort, "--frame", "8-N-1", "--parity", "E"}, "exclude each other"},
        {{"--rtu", kPort, "--parity", "O"}, "N or E"},
        {{"--pty", "--fault-rate", "1.5"}, "probability"},
        {{"--pty", "--autonorm-delay", "-1"}, "seconds"},
        {{"--pty", "--silent-for", "soon"}, "seconds"},
        {{"--pty", "--reply-delay", "1.5"}, "milliseconds"},
        {{"--pty", "--late", "soon"}, "--late: expected milliseconds"},
        {{"--pty", "--late", "100", "--late-every", "0"}, "from 1 to 1000"},
        {{"--pty", "--late-every", "2"}, "needs --late"},
        {{"--pty", "--seed", "-1"}, "--seed"},
        {{"--pty", "--log", ""}, "--log"},
        {{"--pty", "--bogus"}, "unknown option '--bogus'"},
        {{"--pty", "extra"}, "unexpected argument 'extra'"},
        {{"--pty=yes"}, "--pty takes no value"},
    };
    for (const BadArgs& c : cases) {
        const auto result = parseCli(c.args);
        // get_if gives null when the line was accepted. The assertion has to be fatal, since the
        // message is read through this pointer next.
        const auto* error = std::get_if<CliError>(&result);
        ASSERT_NE(error, nullptr) << "accepted: " << (c.args.empty() ? "" : c.args.back());
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    }
}

TEST(CliArguments, EverySwitchReachesItsSetting) {
    // Uses "--unit=250" once among separate values, so both spellings are covered. TCP and RTU
    // appear together because they may be served at the same time, unlike --pty with --rtu, which
    // the table above rejects.
    const auto result = parse({"--tcp",
                               "[::1]:1502",
                               "--unit=250",
                               "--old-fw",
                               "--autonorm-code",
                               "3",
                               "--autonorm-delay",
                               "1.5",
                               "--silent-for",
                               "2",
                               "--reply-delay",
                               "30",
                               "--late",
                               "400",
                               "--late-every",
                               "3",
                               "--fault-rate",
                               "0.25",
                               "--seed",
                               "9",
                               "--sequence",
                               "--log",
                               "-",
                               "--rtu",
                               kPort,
                               "--baud",
                               "14400",
                               "--parity",
                               "N"});
    // The streamed std::get<CliError> runs only when the assertion fails; on success it would
    // throw, as the variant then holds options.
    ASSERT_TRUE(std::holds_alternative<CliOptions>(result)) << std::get<CliError>(result).message;
    const CliOptions& o = std::get<CliOptions>(result);
    ASSERT_TRUE(o.tcp);
    EXPECT_EQ(o.tcp->host, "::1");
    EXPECT_EQ(o.tcp->port, 1502);
    // The host is stored without brackets and formatEndpoint() puts them back; without them
    // "::1:1502" would not show where the address ends and the port begins.
    EXPECT_EQ(formatEndpoint(o.tcp->host, o.tcp->port), "[::1]:1502");
    EXPECT_EQ(o.station.unit, 250);
    // --old-fw leaves the firmware unset, so the setting tests as false.
    EXPECT_FALSE(o.station.firmware);
    EXPECT_EQ(o.station.autoNormCode, 3);
    // Given in seconds with a fraction and stored in milliseconds: 1.5 becomes 1500. --reply-delay
    // and --late take milliseconds directly.
    EXPECT_EQ(o.station.autoNormDelay, 1500ms);
    EXPECT_TRUE(o.station.sequenceMode);
    EXPECT_EQ(o.silentFor, 2000ms);
    EXPECT_EQ(o.replyDelay, 30ms);
    EXPECT_EQ(o.lateBy, 400ms);
    EXPECT_EQ(o.lateEvery, 3);
    EXPECT_DOUBLE_EQ(o.faultRate, 0.25);
    EXPECT_EQ(o.seed, 9U);
    EXPECT_EQ(o.logPath, "-");
    EXPECT_EQ(o.rtuPath, kPort);
    EXPECT_EQ(o.line.baud, 14400);
    EXPECT_EQ(o.line.parity, 'N');
    // One --baud sets both the line's speed and what the station reports about itself; the two
    // must agree.
    EXPECT_EQ(o.station.baud, 14400) << "register 41";
    // Only --parity N was given; the full frame text is derived from it.
    EXPECT_EQ(o.station.frame, "8-N-1") << "register 42";
}

TEST(CliArguments, ThePtyStationsSettingsReachItsLineAndRegisters) {
    const auto result = parse({"--pty", "--baud", "9600", "--frame", "8-N-1", "--unit", "7"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(result)) << std::get<CliError>(result).message;
    const CliOptions& o = std::get<CliOptions>(result);
    // Tells an explicit speed from a default one, which the baud value alone could not do.
    EXPECT_TRUE(o.baudGiven) << "the pty answers only at 9600";
    EXPECT_EQ(o.line.baud, 9600);
    EXPECT_EQ(o.station.baud, 9600);
    EXPECT_EQ(o.station.frame, "8-N-1");
    EXPECT_EQ(o.station.unit, 7);

    // The contrast case: with no --baud the flag stays false.
    const auto plain = parse({"--pty"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(plain));
    EXPECT_FALSE(std::get<CliOptions>(plain).baudGiven) << "any speed";
}

TEST(CliArguments, HelpDocumentsEverySwitch) {
    // --help is accepted without a transport, although an empty command line is an error.
    const auto result = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(result));
    EXPECT_TRUE(std::get<CliOptions>(result).help);
    const std::string usage = cliUsage();
    // Kept by hand: a new switch is checked only after it is added here.
    for (const char* name : {"--tcp",
                             "--pty",
                             "--rtu",
                             "--baud",
                             "--frame",
                             "--parity",
                             "--unit",
                             "--fw",
                             "--old-fw",
                             "--autonorm-code",
                             "--autonorm-delay",
                             "--log",
                             "--silent-for",
                             "--reply-delay",
                             "--late",
                             "--late-every",
                             "--fault-rate",
                             "--seed",
                             "--sequence",
                             "--help"}) {
        // The blanks on both sides make the match exact; without the trailing one, "--late" would
        // be found inside "--late-every" even if it had no entry of its own.
        EXPECT_NE(usage.find(std::string(" ") + name + " "), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace nivo::sim::test
