// The command line of nivo-cli as plain data: what each form means and which are refused, with
// the message, before any station is asked.
#include <gtest/gtest.h>

#include <optional>

#include "cli/commands/reading_format.h"
#include "cli/exit_status.h"
#include "cli/open_files.h"
#include "cli/options.h"
#include "station/register_map.h"

namespace nivo::cli {
namespace {

// Checks how argument lists become an Invocation, and how results and limits become exit statuses
// and job counts, without running the program. An argument list passes two stages in a fixed
// order: parseArguments yields either an Invocation or a UsageError, and checkInvocation then
// judges the parsed Invocation as a whole. parsed() serves the lines that must be accepted and
// records a refusal as a test failure; refusal() serves those that must be refused and hands back
// the message, so that a table can look for a piece of it. The closing tests feed plain values to
// the exit-status mapping and to the open-file bound.
Invocation parsed(const std::vector<std::string>& args) {
    auto r = parseArguments(args);
    // ADD_FAILURE records the failure but does not leave the function, so the caller goes on with
    // a default Invocation and its own expectations may fail after this one.
    if (const auto* e = std::get_if<UsageError>(&r)) {
        ADD_FAILURE() << e->message;
        return {};
    }
    Invocation inv = std::get<Invocation>(r);
    // The second stage needs a parsed Invocation, so it comes after the error branch. A refusal
    // here fails the test, yet the Invocation is still returned with what the parser read.
    if (const auto e = checkInvocation(inv)) ADD_FAILURE() << e->message;
    return inv;
}

// The message of a refused command line, from the parser or the later check; "" when accepted.
std::string refusal(const std::vector<std::string>& args) {
    auto r = parseArguments(args);
    // A parse error has to return at once: the variant then holds no Invocation, and the std::get
    // below would throw.
    if (const auto* e = std::get_if<UsageError>(&r)) return e->message;
    const auto e = checkInvocation(std::get<Invocation>(r));
    return e ? e->message : std::string();
}

// host is the bare address and label the form shown to people: the label carries the port even
// when it was defaulted, and puts an IPv6 address in brackets even when the text had none.
TEST(CliOptions, TcpHostsWithAndWithoutPortsAndIpv6InBrackets) {
    struct Case {
        std::string text;
        std::string host;
        int port;
        std::string label;
    };
    // Without brackets, fe80::2 is taken whole as an address and not split at its last colon into
    // a host and port 2, so it gets port 502 and the label [fe80::2]:502. A port after an IPv6
    // address is written behind the closing bracket, as in [::1]:1502.
    const std::vector<Case> cases = {
        {"10.0.0.5", "10.0.0.5", 502, "10.0.0.5:502"},
        {"10.0.0.5:1502", "10.0.0.5", 1502, "10.0.0.5:1502"},
        {"station-7.local:503", "station-7.local", 503, "station-7.local:503"},
        {"[::1]:1502", "::1", 1502, "[::1]:1502"},
        {"[fe80::1]", "fe80::1", 502, "[fe80::1]:502"},
        {"fe80::2", "fe80::2", 502, "[fe80::2]:502"},
    };
    for (const Case& c : cases) {
        auto r = parseTcpTarget(c.text);
        // ASSERT rather than EXPECT, because std::get on a refused target would throw instead of
        // naming the text that failed.
        ASSERT_TRUE(std::holds_alternative<TcpTarget>(r)) << c.text;
        const TcpTarget& t = std::get<TcpTarget>(r);
        EXPECT_EQ(t.host, c.host) << c.text;
        EXPECT_EQ(t.port, c.port) << c.text;
        EXPECT_EQ(t.label, c.label) << c.text;
    }
    // 0 and 65536 lie just outside the port range of 1 to 65535. The others are a port that is no
    // number, a bracket left open, text after the bracket that is no port, and two forms without a
    // host.
    for (const std::string bad : {"host:0", "host:65536", "host:x", "[::1", "[::1]x", ":502", ""})
        EXPECT_TRUE(std::holds_alternative<UsageError>(parseTcpTarget(bad))) << bad;
}

TEST(CliOptions, TcpStationsBehindAGatewayNameTheirUnit) {
    struct Case {
        std::string text;
        std::string label;
        std::optional<int> unit;
    };
    // A target without a slash leaves unit empty instead of filling in a default, so a unit named
    // in the target can be told from one that was not.
    const std::vector<Case> cases = {
        {"10.0.0.5/3", "10.0.0.5:502", 3},
        {"10.0.0.5:1502/255", "10.0.0.5:1502", 255},
        {"[::1]:1502/1", "[::1]:1502", 1},
        {"gw.plant/17", "gw.plant:502", 17},
        {"10.0.0.5:1502", "10.0.0.5:1502", std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = parseTcpTarget(c.text);
        ASSERT_TRUE(std::holds_alternative<TcpTarget>(r)) << c.text;
        EXPECT_EQ(std::get<TcpTarget>(r).label, c.label) << c.text;
        EXPECT_EQ(std::get<TcpTarget>(r).unit, c.unit) << c.text;
    }
    // 0 and 256 are the neighbours of the accepted range 1 to 255. A slash with nothing after it
    // is refused, not read as "no unit", and /3 has a unit but no host.
    for (const std::string bad : {"h/0", "h/256", "h/", "h/x", "h:1502/", "/3"})
        EXPECT_TRUE(std::holds_alternative<UsageError>(parseTcpTarget(bad))) << bad;
}

TEST(CliOptions, HostsFileSkipsBlanksAndComments) {
    // Six lines give three hosts, in the order of the file. The third host line has leading spaces
    // and ends in a space and a carriage return, as a file saved on Windows would; these must be
    // trimmed before the port is read, or 1502 would not parse.
    auto r = parseHostsText("# fleet\n10.0.0.1\n\n  10.0.0.2:1502 \r\n# end\n[::1]\n");
    ASSERT_TRUE((std::holds_alternative<std::vector<TcpTarget>>(r)));
    const auto& hosts = std::get<std::vector<TcpTarget>>(r);
    ASSERT_EQ(hosts.size(), 3U);
    EXPECT_EQ(hosts[0].label, "10.0.0.1:502");
    EXPECT_EQ(hosts[1].label, "10.0.0.2:1502");
    EXPECT_EQ(hosts[2].label, "[::1]:502");
    // One bad line refuses the whole text, even though the line before it is a good host: the
    // caller gets a UsageError and no partial list.
    EXPECT_TRUE((std::holds_alternative<UsageError>(parseHostsText("10.0.0.1\nhost:99999\n"))));
}

TEST(CliOptions, ConnectionDefaultsAndSerialSettings) {
    const Invocation tcp = parsed({"--tcp", "h", "read"});
    EXPECT_EQ(tcp.connection.unit, station::kDefaultSlaveId);
    // The timeout stays empty when it is not given, while unit and jobs are filled with their
    // defaults.
    EXPECT_FALSE(tcp.connection.timeoutS);
    EXPECT_EQ(tcp.as<ReadOptions>().jobs, 16);
    EXPECT_FALSE(tcp.connection.fleet());

    // Only the unit is given here, so the baud rate and frame checked below are the defaults of a
    // serial connection.
    const Invocation serial = parsed({"--serial", "/dev/ttyUSB0", "--unit", "250", "fw"});
    ASSERT_TRUE(serial.connection.serial);
    EXPECT_EQ(serial.connection.serial->baud, 19200);
    EXPECT_EQ(serial.connection.serial->frame, "8-E-1");
    EXPECT_EQ(serial.connection.unit, 250);

    const Invocation n81 =
        parsed({"--serial", "/dev/ttyS0", "--baud", "14400", "--frame", "8-N-1", "mode", "modbus"});
    EXPECT_EQ(n81.connection.serial->baud, 14400);
    EXPECT_EQ(n81.connection.serial->frame, "8-N-1");
}

TEST(CliOptions, AfterConfigBaudAndFrameAreTheStationsNewSettings) {
    // Both --baud options are legal together because the command word separates them: 9600 stands
    // before config and sets the connection, 38400 stands after it and goes to the command. The
    // --frame after config likewise leaves the connection at its default of 8-E-1.
    const Invocation inv = parsed({"--serial", "/dev/ttyS0", "--baud", "9600", "config",
                                   "--address", "7", "--baud", "38400", "--frame", "8-N-1"});
    EXPECT_EQ(inv.connection.serial->baud, 9600);
    EXPECT_EQ(inv.connection.serial->frame, "8-E-1");
    const ConfigOptions& config = inv.as<ConfigOptions>();
    // The command's settings are kept as the text typed, whereas the connection's baud rate above
    // is already a number.
    EXPECT_EQ(config.address, "7");
    EXPECT_EQ(config.baud, "38400");
    EXPECT_EQ(config.frame, "8-N-1");
}

TEST(CliOptions, DiscoverTakesItsSweepAndAllowance) {
    const Invocation inv = parsed({"--serial", "/dev/ttyUSB0", "--baud", "9600", "--frame", "8-N-1",
                                   "--unit", "7", "discover", "--thorough", "--allowance", "0.25"});
    // The options before the word fill the connection and those after it fill DiscoverOptions, so
    // the same Invocation carries both the starting setting and the way to search.
    EXPECT_EQ(inv.command, CommandKind::Discover);
    EXPECT_EQ(inv.connection.serial->baud, 9600) << "tried first";
    EXPECT_EQ(inv.connection.serial->frame, "8-N-1");
    EXPECT_EQ(inv.connection.unit, 7);
    EXPECT_TRUE(inv.as<DiscoverOptions>().thorough);
    ASSERT_TRUE(inv.as<DiscoverOptions>().allowance);
    EXPECT_DOUBLE_EQ(inv.as<DiscoverOptions>().allowance->count(), 0.25);

    const Invocation plain = parsed({"--serial", "/dev/ttyUSB0", "discover"});
    EXPECT_FALSE(plain.as<DiscoverOptions>().thorough);
    // The allowance is left empty, not set to a number, so later code can tell that none was
    // given.
    EXPECT_FALSE(plain.as<DiscoverOptions>().allowance) << "the default";
}

TEST(CliOptions, CommandWordsAndReadOptions) {
    const Invocation norm = parsed({"--tcp", "h", "norm", "soiled", "-5"});
    EXPECT_EQ(norm.command, CommandKind::Norm);
    // A single dash does not start an option here: -5 must stay a word, or a negative value could
    // not be given to norm.
    EXPECT_EQ(norm.words, (std::vector<std::string>{"soiled", "-5"}));

    const Invocation read = parsed(
        {"--tcp=h", "read", "--every", "0.5", "--count=3", "--format", "csv", "--timeout", "2"});
    // The line above mixes --name=value with --name value; both forms must fill the same fields.
    const ReadOptions& o = read.as<ReadOptions>();
    ASSERT_TRUE(o.every);
    EXPECT_DOUBLE_EQ(o.every->count(), 0.5);
    EXPECT_EQ(o.count, 3);
    ASSERT_TRUE(o.format);
    EXPECT_EQ(o.format->name, "csv");
    EXPECT_EQ(read.connection.timeoutS, 2);

    const Invocation fleet = parsed({"--tcp", "a", "--tcp", "b:1502", "read", "--jobs", "32"});
    // Two --tcp options make a fleet. A --hosts option does so by itself, whatever the file holds:
    // no file f is set up for the check further down.
    EXPECT_TRUE(fleet.connection.fleet());
    EXPECT_EQ(fleet.as<ReadOptions>().jobs, 32);
    EXPECT_TRUE(parsed({"--hosts", "f", "fw"}).connection.fleet());

    // Help needs no station.
    const auto help = parseArguments({"read", "--help"});
    // The same command without --help is refused with "no station given". The command word is
    // still recorded, so that the help shown can be that of read.
    ASSERT_TRUE(std::holds_alternative<Invocation>(help));
    EXPECT_TRUE(std::get<Invocation>(help).help);
    EXPECT_EQ(std::get<Invocation>(help).command, CommandKind::Read);
}

// An option means one thing wherever it stands: a command's option before the command word is
// still the command's, a connection option after it still the connection's; only a name both take
// (config's --baud and --frame) is the command's after its word. soiling owns every word after it.
TEST(CliOptions, EachOptionGoesToItsRowWhereverItStands) {
    // The options come before the word read, so the parser cannot yet know their command when it
    // meets them, and they must still end up in ReadOptions.
    const Invocation before = parsed({"--tcp", "h", "--format", "json", "--jobs", "3", "read"});
    ASSERT_TRUE(before.as<ReadOptions>().format);
    EXPECT_EQ(before.as<ReadOptions>().format->name, "json");
    EXPECT_EQ(before.as<ReadOptions>().jobs, 3);
    const Invocation after = parsed({"read", "--tcp", "h", "--unit", "9", "--verbose"});
    EXPECT_EQ(after.connection.unit, 9);
    EXPECT_TRUE(after.connection.verbose);
    EXPECT_EQ(after.connection.tcp.size(), 1U);

    // File names may stand between options. 8.5 is taken as the value of --longitude and does not
    // join the words, which keep their order.
    const Invocation soiling =
        parsed({"soiling", "a.csv", "--longitude", "8.5", "b.csv", "--format=json"});
    EXPECT_EQ(soiling.words, (std::vector<std::string>{"a.csv", "b.csv"}));
    ASSERT_TRUE(soiling.as<SoilingOptions>().settings.daily.longitude);
    EXPECT_DOUBLE_EQ(*soiling.as<SoilingOptions>().settings.daily.longitude, 8.5);
    EXPECT_EQ(soiling.as<SoilingOptions>().format, SoilingOutput::Json);
    // Its own words are checked after --help, which they may hold anywhere.
    const auto help = parseArguments({"soiling", "--bogus", "x", "--help"});
    ASSERT_TRUE(std::holds_alternative<Invocation>(help));
    EXPECT_TRUE(std::get<Invocation>(help).help);

    // Each format of the table goes with read; fw takes those it writes a version in.
    for (const ReadingFormat& f : readingFormats()) {
        const std::string name(f.name);
        EXPECT_EQ(refusal({"--tcp", "h", "read", "--format", name}), "") << name;
        // An empty refusal means accepted, so the expected text is chosen by the row's firmware
        // flag. A format added to the table is covered here without a change to the test.
        EXPECT_EQ(refusal({"--tcp", "h", "fw", "--format", name}),
                  f.firmware ? "" : "fw writes table or json")
            << name;
    }

    // Each entry pairs a command line with a piece of its message, found anywhere in it. The
    // longitude of 181 is just past the 180 degrees a longitude can reach, and --verbose, which
    // read accepts, is refused after soiling because soiling takes no station.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--jobs", "3", "soiling", "f.csv"}, "--jobs does not go with soiling"},
        {{"soiling", "f.csv", "--verbose"}, "--verbose does not go with soiling (see soiling"},
        {{"soiling", "f.csv", "--longitude"}, "--longitude needs a value"},
        {{"soiling", "f.csv", "--longitude", "181"}, "--longitude must be degrees east"},
        {{"soiling"}, "soiling needs one or more recordings"},
        {{"--tcp", "h", "soiling", "f.csv"}, "soiling reads recordings, not a station"},
        {{"--hosts", "f", "mode", "modbus"}, "--hosts does not go with mode"},
        {{"--tcp", "h", "scan", "--baud", "9600"}, "--baud and --frame go with --serial"},
    };
    for (const auto& [args, message] : refused) {
        const std::string got = refusal(args);
        EXPECT_NE(got.find(message), std::string::npos) << args[0] << " -> '" << got << "'";
    }
}

TEST(CliOptions, RefusedCommandLinesSayWhy) {
    // Many numbers sit at the edge of a range: 86400.5 and 3601 seconds, unit 256, an allowance of
    // 61, and 0 for most options. Where a line could be refused on several grounds, the entry also
    // fixes which is reported. Repeating --unit counts as several stations on a serial line, hence
    // "night-sleep takes one station", but over TCP it is refused, since there the unit belongs in
    // the host, as in h/2.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given"},
        {{"read"}, "no station given"},
        {{"--tcp", "h", "--serial", "/dev/ttyS0", "read"}, "--serial does not go with --tcp"},
        {{"--tcp", "a", "--tcp", "b", "mode", "modbus"}, "mode takes one station"},
        {{"--tcp", "a", "--tcp", "b", "read", "--every", "1"}, "--every and --count take one"},
        {{"--hosts", "f", "read", "--count", "2"}, "or several with --mqtt"},
        {{"--tcp", "h", "read", "--format", "xml"}, "--format must be table, json or csv"},
        {{"--tcp", "h", "fw", "--format", "csv"}, "fw writes table or json"},
        {{"--tcp", "h", "read", "--every", "0"}, "--every must be a number of seconds above 0"},
        {{"--tcp", "h", "read", "--every", "fast"}, "--every must be"},
        // Beyond a day: a wait that long is a typing error, and past the clock's range it would
        // not wait at all.
        {{"--tcp", "h", "read", "--every", "1e10"},
         "--every must be a number of seconds above 0, at most 86400"},
        {{"--tcp", "h", "read", "--every", "86400.5"}, "at most 86400"},
        {{"--tcp", "h", "mode", "modbus", "--max-time", "1e10"},
         "--max-time must be a number of seconds above 0, at most 86400"},
        {{"--tcp", "h", "--timeout", "1e10", "read"},
         "--timeout must be a whole number of seconds from 1 to 3600"},
        {{"--tcp", "h", "--timeout", "3601", "read"}, "--timeout must be a whole number"},
        {{"--tcp", "h", "read", "--count", "0"}, "--count must be a whole number from 1 on"},
        {{"--tcp", "h", "read", "--jobs", "0"}, "--jobs must be a whole number from 1 to 1024"},
        {{"--tcp", "h", "--timeout", "0", "read"}, "--timeout must be a whole number of seconds"},
        {{"--tcp", "h", "--timeout", "1.5", "read"}, "--timeout must be"},
        {{"--tcp", "h", "--unit", "256", "read"}, "--unit must be a whole number from 1 to 255"},
        {{"--serial", "/dev/ttyS0", "--baud", "115200", "read"}, "--baud must be one of 1200"},
        {{"--serial", "/dev/ttyS0", "--frame", "7-E-1", "read"}, "--frame must be 8-N-1 or"},
        {{"--tcp", "h", "--baud", "9600", "read"}, "--baud and --frame go with --serial"},
        {{"--tcp", "h", "mode", "both"}, "mode takes modbus or cellular"},
        {{"--tcp", "h", "night-sleep"}, "night-sleep takes on or off"},
        {{"--tcp", "h", "norm", "dirty", "3"}, "norm takes clean or soiled"},
        {{"--tcp", "h", "norm", "clean"}, "norm takes clean or soiled, then the value"},
        {{"--tcp", "h", "config"}, "config needs --address"},
        {{"--tcp", "h", "read", "--all"}, "--all does not go with read"},
        {{"--tcp", "h", "scan", "--yes"}, "--yes does not go with scan"},
        {{"--tcp", "h", "read", "extra"}, "read takes no words: extra"},
        {{"--tcp", "h", "discover"}, "discover searches a serial line: give --serial DEVICE"},
        {{"--serial", "/dev/ttyS0", "discover", "--allowance", "0"},
         "--allowance must be a number of seconds above 0, at most 60"},
        {{"--serial", "/dev/ttyS0", "discover", "--allowance", "61"}, "--allowance must be"},
        {{"--serial", "/dev/ttyS0", "discover", "--allowance", "soon"}, "--allowance must be"},
        {{"--serial", "/dev/ttyS0", "read", "--thorough"}, "--thorough does not go with read"},
        {{"--serial", "/dev/ttyS0", "scan", "--allowance", "1"}, "--allowance does not go with"},
        {{"--tcp"}, "--tcp needs a value"},
        {{"--tcp", "h", "--yes=1", "config"}, "--yes takes no value"},
        {{"--tcp", "h", "--unit", "1", "--unit", "2", "read"}, "name a station behind a gateway"},
        {{"--serial", "/dev/ttyS0", "--unit", "1", "--unit", "2", "fw", "--every", "1"},
         "--every does not go with fw"},
        {{"--serial", "/dev/ttyS0", "--unit", "1", "--unit", "2", "night-sleep", "on"},
         "night-sleep takes one station"},
        {{"--tcp", "h/2", "mode", "modbus", "--mqtt", "b"}, "--mqtt does not go with mode"},
        {{"--tcp", "h", "read", "--topic", "plant"}, "go with --mqtt HOST[:PORT]"},
        {{"--tcp", "h", "read", "--mqtt", "b", "--format", "json"}, "--format does not go"},
        {{"--tcp", "h", "read", "--mqtt", ":1883"}, "--mqtt :1883: no host"},
        {{"--tcp", "h", "read", "--mqtt", "b:0"}, "--mqtt b:0: the port must be"},
    };
    for (const auto& [args, message] : cases) {
        // The whole line is joined for the failure text because the first case has no arguments at
        // all, so args[0] could not be used as in the table of the previous test.
        std::string joined;
        for (const std::string& a : args)
            joined += a + " ";
        const std::string got = refusal(args);
        EXPECT_NE(got.find(message), std::string::npos) << joined << "-> '" << got << "'";
    }
}

TEST(CliExitStatus, CommandOutcomesMapAsTheResultViewShowsThem) {
    // Each run goes through chooseResultView first and commandStatus second, so the exit status is
    // derived from the view a person would see and not from the raw fields.
    struct Case {
        CommandResult::Fields run;
        bool cancelled;
        ExitStatus status;
    };
    // Builds a finished run that ended in a popup. The text is read as UTF-8 because one of the
    // messages holds an en dash.
    const auto popup = [](const char* title, const char* msg) {
        CommandResult::Fields f;
        f.done = true;
        f.popupTitle = QString::fromUtf8(title);
        f.popupMsg = QString::fromUtf8(msg);
        return f;
    };
    CommandResult::Fields timeout;
    timeout.done = timeout.timeout = true;
    // "Not Required" counts as success, since nothing was left to do, while "Failed" and "Error"
    // share one status. The last case repeats the first with cancelled set: cancellation outranks
    // a success popup, so the status is Interrupted.
    const std::vector<Case> cases = {
        {popup("Success", "Successfully sent Modbus Only command."), false, ExitStatus::Success},
        {popup("Not Required", "Normalization not required (cells already matched)."), false,
         ExitStatus::Success},
        {popup("Failed", "Normalization failed \u2013 not enough sunlight."), false,
         ExitStatus::Failed},
        {popup("Error", "Apply code sent but device returned an error on value write."), false,
         ExitStatus::Failed},
        {timeout, false, ExitStatus::NoAnswer},
        {CommandResult::Fields{true, false, true, {}, {}}, false, ExitStatus::NoAnswer},
        {popup("Success", "Successfully sent Modbus Only command."), true, ExitStatus::Interrupted},
    };
    for (const Case& c : cases) {
        const ResultView view = chooseResultView(c.run, c.cancelled);
        EXPECT_EQ(code(commandStatus(view, c.cancelled)), code(c.status))
            << view.title.toStdString();
    }
    // Ranks statuses by severity: NoAnswer outweighs Failed, and Failed outweighs Success. The
    // worse of the two is kept whichever argument it is.
    EXPECT_EQ(worse(ExitStatus::Failed, ExitStatus::NoAnswer), ExitStatus::NoAnswer);
    EXPECT_EQ(worse(ExitStatus::Success, ExitStatus::Failed), ExitStatus::Failed);
}

// A fleet's jobs within the open-file limit: two descriptors a station at once, eight spare.
TEST(CliOpenFiles, JobsFitTheDescriptorsLeft) {
    struct Case {
        int requested;
        long limit;
        long inUse;
        int jobs;
        bool noted;
    };
    // The bound is (limit - inUse - 8) / 2, and it can only lower the request. With limit 80 and 4
    // in use it is 34, so 32 jobs stay 32 without a note and 35 become 34 with one. With limit 10
    // the sum is negative, and the result is held at 1 so that the fleet is still read.
    const std::vector<Case> cases = {
        {16, 1024, 4, 16, false},                        // room for 506
        {32, 80, 4, 32, false},                          // (80 - 4 - 8) / 2 = 34
        {35, 80, 4, 34, true},    {30, 20, 4, 4, true},  // (20 - 4 - 8) / 2
        {30, 10, 4, 1, true},  // no room at all: one at a time still tries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " jobs, limit " + std::to_string(c.limit));
        const JobBound b = boundJobsByOpenFiles(c.requested, c.limit, c.inUse);
        EXPECT_EQ(b.jobs, c.jobs);
        // A note appears exactly when the number of jobs was lowered; a request that fits passes
        // silently.
        EXPECT_EQ(b.note.has_value(), c.noted);
    }
    // The full wording is fixed here, with the reduced number first, then the requested one and
    // the limit. The optional is compared directly with the text, so a missing note fails the
    // check without being dereferenced.
    EXPECT_EQ(boundJobsByOpenFiles(30, 20, 4).note,
              "reading 4 stations at a time, not 30: the open-file limit of 20 leaves room for "
              "no more");
}

}  // namespace
}  // namespace nivo::cli
