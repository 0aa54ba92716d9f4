/*
 * Builds the command table and the connection option table, with the handlers and checks their
 * rows hold. A handler judges one option value and stores it in the command's options struct, in
 * the connection or in a PendingSerial; it returns a UsageError to refuse and an empty result to
 * accept. A row's check then looks at the filled invocation as a whole, for its words and for
 * options that depend on one another. The run functions build on what the checks settled:
 * discover, for one, uses the serial target without testing it again.
 */
#include "cli/command_table.h"

#include <QString>
#include <algorithm>
#include <iostream>

#include "cli/commands/discover_command.h"
#include "cli/commands/gateway_command.h"
#include "cli/commands/read_command.h"
#include "cli/commands/reading_format.h"
#include "cli/commands/report_command.h"
#include "cli/commands/soiling_command.h"
#include "cli/commands/station_command.h"
#include "core/input/tcp_fields.h"
#include "core/report/run_plan.h"
#include "modbus/frame_codec.h"

namespace nivo::cli {
namespace {

using Check = std::optional<UsageError>;

// An exact match against the station's own list, so case and spacing count. Both --frame options,
// config's and the connection's, go through here and accept the same spellings.
bool isFrame(const std::string& text) {
    return std::find(station::frameconfigs.begin(), station::frameconfigs.end(), text) !=
           station::frameconfigs.end();
}

// The two frames are written out here, not taken from frameconfigs: a change to that list needs
// this text changed too.
UsageError frameRefusal() {
    return usage("--frame must be 8-N-1 or 8-E-1");
}

// --format, into the options of read or fw.
template <class Options>
OptionRow formatOption() {
    // Options must have both a format and a formatGiven member, or the row does not compile for
    // it.
    return {"format", true,
            [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
                const ReadingFormat* format = readingFormatNamed(v);
                // A null format means the name is unknown; the refusal lists the names that would
                // do.
                if (!format) return usage("--format must be " + readingFormatNames(false));
                optionsOf<Options>(inv).format = format;
                // Kept apart from the format itself so that checkRead can refuse --format beside
                // --mqtt, even when the format named is the one that would apply anyway.
                optionsOf<Options>(inv).formatGiven = true;
                return {};
            }};
}

template <class Options>
OptionRow jobsOption() {
    // The limit and its wording both come from kMaxJobs, so they cannot drift apart.
    return wholeOption<Options>(
        "jobs", &Options::jobs, 1, kMaxJobs,
        "--jobs must be a whole number from 1 to " + std::to_string(kMaxJobs));
}

// Creates the settings with their defaults on first use and returns the same ones afterwards, so
// --mqtt and the other broker options may come in any order. It reads the options as ReadOptions,
// so only rows of the read command may call it.
mqtt::MqttSettings& brokerOf(Invocation& inv) {
    std::optional<mqtt::MqttSettings>& mqtt = optionsOf<ReadOptions>(inv).mqtt;
    return mqtt ? *mqtt : mqtt.emplace();
}

OptionRows readOptions() {
    OptionRows rows = {
        formatOption<ReadOptions>(),
        durationOption<ReadOptions>("every", &ReadOptions::every),
        wholeOption<ReadOptions>("count", &ReadOptions::count, 1, INT64_MAX,
                                 "--count must be a whole number from 1 on"),
        jobsOption<ReadOptions>(),
        {"mqtt", true,
         [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
             // The value is parsed before brokerOf is called, so a refused address creates no
             // settings.
             auto broker = parseHostPort(v, "--mqtt");
             if (auto* e = std::get_if<UsageError>(&broker)) return *e;
             const HostPort& where = std::get<HostPort>(broker);
             mqtt::MqttSettings& settings = brokerOf(inv);
             // Only the address fields are overwritten: broker settings given earlier on the line
             // survive, and a second --mqtt replaces the first one's address.
             settings.host = where.host;
             settings.port = where.port;
             settings.hostIsV6 = where.v6;
             return {};
         }},
    };
    // Each broker setting makes the settings exist; the check refuses them without --mqtt.
    for (const mqtt::SettingOption& setting : mqtt::settingOptions()) {
        // The row outlives this loop, so its handler holds its own copy of apply instead of a
        // reference to setting.
        rows.push_back({setting.name, setting.takesValue,
                        [apply = setting.apply](Invocation& inv, PendingSerial&,
                                                const std::string& v) -> OptionError {
                            // Here a returned value is the refusal text, and an empty result means
                            // the setting was taken.
                            if (auto refusal = apply(brokerOf(inv), v)) return usage(*refusal);
                            return {};
                        }});
    }
    return rows;
}

// One row for the commands built by stationCommand, whose blank is a StationCommandOptions. Config
// has an options struct of its own and therefore its own max-time row.
OptionRow maxTimeOption() {
    return durationOption<StationCommandOptions>("max-time", &StationCommandOptions::maxTime);
}

// These --baud and --frame share their names with connection options but fill ConfigOptions: they
// are the settings the station is to get, not those of the line it is reached on. Address and baud
// are stored as typed, while the frame is judged at once.
OptionRows configOptions() {
    return {
        textOption<ConfigOptions>("address", &ConfigOptions::address),
        textOption<ConfigOptions>("baud", &ConfigOptions::baud),
        {"frame", true,
         [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
             if (!isFrame(v)) return frameRefusal();
             optionsOf<ConfigOptions>(inv).frame = v;
             return {};
         }},
        flagOption<ConfigOptions>("yes", &ConfigOptions::yes),
        durationOption<ConfigOptions>("max-time", &ConfigOptions::maxTime),
    };
}

// The bounds of --reads and the numbers in its refusal come from the same constants. The text
// options are stored as given; checkReport later insists on --out alone.
OptionRows reportOptions() {
    return {
        wholeOption<ReportOptions>(
            "reads", &ReportOptions::reads, report::kMinReads, report::kMaxReads,
            "--reads must be a whole number from " + std::to_string(report::kMinReads) + " to " +
                std::to_string(report::kMaxReads)),
        durationOption<ReportOptions>("interval", &ReportOptions::interval),
        textOption<ReportOptions>("site", &ReportOptions::site),
        textOption<ReportOptions>("station", &ReportOptions::stationLabel),
        textOption<ReportOptions>("technician", &ReportOptions::technician),
        textOption<ReportOptions>("notes", &ReportOptions::notes),
        textOption<ReportOptions>("out", &ReportOptions::out),
    };
}

OptionRows discoverOptions() {
    return {
        flagOption<DiscoverOptions>("thorough", &DiscoverOptions::thorough),
        durationOption<DiscoverOptions>("allowance", &DiscoverOptions::allowance, kMaxAllowance),
    };
}

// Names just the first surplus word: for the words "a b" the refusal ends in "takes no words: a".
Check noWords(const Invocation& inv) {
    if (inv.words.empty()) return {};
    return usage(commandName(inv.command) + " takes no words: " + inv.words[0]);
}

Check checkRead(const Invocation& inv) {
    const ReadOptions& o = inv.as<ReadOptions>();
    // Tests whether the options were given, not their values, so even --count 1 is refused for
    // several stations without --mqtt.
    if (inv.connection.fleet() && !o.mqtt && (o.every || o.count)) {
        return usage("--every and --count take one station, or several with --mqtt");
    }
    // Any broker setting makes mqtt exist, so this branch also runs when --mqtt itself was left
    // out, and checkSettings has to judge that case.
    if (o.mqtt) {
        if (const auto refusal = mqtt::checkSettings(*o.mqtt)) return usage(*refusal);
        if (o.formatGiven) return usage("--mqtt publishes JSON: --format does not go with it");
    }
    return noWords(inv);
}

Check checkFw(const Invocation& inv) {
    // The --format row accepts every reading format by name; this narrows the choice to those that
    // can write a firmware version. It judges the default as well when no format was given.
    if (!formatOrDefault(inv.as<FwOptions>().format).firmware) {
        return usage("fw writes " + readingFormatNames(true));
    }
    return noWords(inv);
}

// mode, night-sleep and auto-normalize: their words are the station command table's.
Check checkTableWords(const Invocation& inv) {
    const std::vector<std::string> choices = tableArguments(inv.command);
    // A list equal to this one marks a command without arguments, so any word after it is refused.
    if (choices == std::vector<std::string>{""}) return noWords(inv);
    // The size is compared first, which keeps words[0] from being read when there are no words.
    const bool listed = inv.words.size() == 1 &&
                        std::find(choices.begin(), choices.end(), inv.words[0]) != choices.end();
    if (!listed) return usage(commandName(inv.command) + " takes " + orList(choices));
    return {};
}

// Checks the number of words and the first of them; the value passes as text. "norm clean 5" goes
// through, "norm clean" and "norm 5 clean" are refused.
Check checkNorm(const Invocation& inv) {
    const bool named =
        inv.words.size() == 2 && (inv.words[0] == "clean" || inv.words[0] == "soiled");
    if (!named) return usage("norm takes clean or soiled, then the value");
    return {};
}

Check checkConfig(const Invocation& inv) {
    if (!inv.words.empty()) return usage("config takes no words, only its options");
    // The address is the one required option; a missing baud or frame is not refused here.
    if (inv.as<ConfigOptions>().address.empty()) return usage("config needs --address N");
    return {};
}

Check checkReport(const Invocation& inv) {
    if (!inv.words.empty()) return usage("report takes no words, only its options");
    if (inv.as<ReportOptions>().out.empty()) return usage("report needs --out FILE");
    return {};
}

// runDiscover dereferences connection.serial without a test of its own, so this check has to run
// before it.
Check checkDiscover(const Invocation& inv) {
    if (!inv.connection.serial)
        return usage("discover searches a serial line: give --serial DEVICE");
    return noWords(inv);
}

Check checkSoiling(const Invocation& inv) {
    const Connection& c = inv.connection;
    // Looks at the options that name a station or a line; --timeout, --unit and --verbose are not
    // refused here.
    if (!c.tcp.empty() || !c.hostsFiles.empty() || c.serial) {
        return usage(
            "soiling reads recordings, not a station: --tcp, --hosts and --serial do "
            "not go with it");
    }
    if (inv.words.empty()) return usage("soiling needs one or more recordings: soiling FILE...");
    return {};
}

// Fits runStationCommand to the RunCommand signature by supplying standard input as its fourth
// argument.
ExitStatus runStation(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    return runStationCommand(inv, out, interrupt, std::cin);
}

// Fills in what the simple station commands have in common and leaves fleet and station at their
// defaults: one station, and a connection needed. The default check compares the words with the
// station command table; norm passes its own, because its second word is a free value.
CommandRow stationCommand(CommandKind kind, std::string_view word, std::string_view synopsis,
                          std::string_view summary, std::function<std::string()> help,
                          CheckCommand check = checkTableWords) {
    return {.kind = kind,
            .word = word,
            .blank = StationCommandOptions{},
            .options = {maxTimeOption()},
            .check = std::move(check),
            .synopsis = synopsis,
            .summary = summary,
            .help = std::move(help),
            .run = runStation};
}

}  // namespace

const std::vector<CommandRow>& commandTable() {
    // Built once, on the first call, and never changed, so pointers into it stay valid for the
    // rest of the run. The designated initializers must keep the order in which CommandRow
    // declares its members, or the rows do not compile.
    static const std::vector<CommandRow> table = {
        {.kind = CommandKind::Read,
         .word = "read",
         .blank = ReadOptions{},
         .options = readOptions(),
         .fleet = true,
         .check = checkRead,
         .synopsis = "read",
         .summary = "the measurement block, as the values panel shows it",
         .help = readHelp,
         .run =
             [](const Invocation& inv, Output& out, const Interrupt& interrupt) {
                 // The same command has two runners: with broker settings the readings go to the
                 // gateway, otherwise to the output. checkRead has already settled which options
                 // may go with each.
                 return inv.as<ReadOptions>().mqtt ? runGateway(inv, out, interrupt)
                                                   : runRead(inv, out, interrupt);
             }},
        {.kind = CommandKind::Fw,
         .word = "fw",
         .blank = FwOptions{},
         .options = {formatOption<FwOptions>(), jobsOption<FwOptions>()},
         .fleet = true,
         .check = checkFw,
         .synopsis = "fw",
         .summary = "the firmware version",
         .help = firmwareHelp,
         .run = runFirmware},
        stationCommand(CommandKind::Mode, "mode", "mode modbus|cellular", "the communication mode",
                       modeHelp),
        stationCommand(CommandKind::NightSleep, "night-sleep", "night-sleep on|off", "night sleep",
                       nightSleepHelp),
        stationCommand(CommandKind::AutoNormalize, "auto-normalize", "auto-normalize",
                       "starts an auto-normalization and waits for its outcome", autoNormalizeHelp),
        stationCommand(CommandKind::Norm, "norm", "norm clean|soiled VALUE",
                       "a manual normalization value (-30 to +30)", normHelp, checkNorm),
        {.kind = CommandKind::Config,
         .word = "config",
         .blank = ConfigOptions{},
         .options = configOptions(),
         .check = checkConfig,
         .synopsis = "config",
         .summary = "new Modbus settings for the station (--address, --baud, --frame)",
         .help = configHelp,
         .run = runStation},
        {.kind = CommandKind::Scan,
         .word = "scan",
         .blank = ScanOptions{},
         .options = {flagOption<ScanOptions>("all", &ScanOptions::all)},
         .check = noWords,
         .synopsis = "scan",
         .summary = "the slave ID scan",
         .help = scanHelp,
         .run = runScan},
        {.kind = CommandKind::Report,
         .word = "report",
         .blank = ReportOptions{},
         .options = reportOptions(),
         .check = checkReport,
         .synopsis = "report",
         .summary = "a commissioning check, written as JSON and printable HTML",
         .help = reportHelp,
         .run = runReport},
        {.kind = CommandKind::Discover,
         .word = "discover",
         .blank = DiscoverOptions{},
         .options = discoverOptions(),
         .check = checkDiscover,
         .synopsis = "discover",
         .summary = "finds a station on a serial line: baud rate, frame, slave ID",
         .help = discoverHelp,
         .run = runDiscover},
        {.kind = CommandKind::Soiling,
         .word = "soiling",
         .blank = SoilingOptions{},
         .options = soilingOptionRows(),
         .station = false,
         .ownsWords = true,
         .unknownOption = "does not go with soiling (see soiling --help)",
         .check = checkSoiling,
         .synopsis = "soiling FILE...",
         .summary = "the soiling summary of recordings (no station needed)",
         .help = soilingHelp,
         .run = runSoiling},
    };
    return table;
}

// Returns a pointer into the static table, which the caller must not free, or nullptr for a kind
// without a row. Should two rows share a kind, the first is found.
const CommandRow* commandRow(CommandKind kind) {
    const auto& table = commandTable();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [kind](const CommandRow& row) { return row.kind == kind; });
    return it == table.end() ? nullptr : &*it;
}

// The device, baud and frame handlers write to PendingSerial and the others straight to the
// connection, so the three parts of a serial target can arrive in any order.
const std::vector<ConnectionOption>& connectionOptions() {
    static const std::vector<ConnectionOption> table = {
        {{"tcp", true,
          [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
              // Each --tcp adds a station to the list, and a target that does not parse adds
              // nothing.
              auto target = parseTcpTarget(v);
              if (auto* e = std::get_if<UsageError>(&target)) return *e;
              inv.connection.tcp.push_back(std::get<TcpTarget>(target));
              return {};
          }}},
        {{"hosts", true,
          [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
              // Just the name is kept; the file is not opened while options are handled.
              inv.connection.hostsFiles.push_back(v);
              return {};
          }},
         true},
        {{"serial", true,
          [](Invocation&, PendingSerial& p, const std::string& v) -> OptionError {
              // A repeated --serial replaces the device, where a repeated --tcp adds one.
              p.device = v;
              return {};
          }}},
        {{"baud", true,
          [](Invocation&, PendingSerial& p, const std::string& v) -> OptionError {
              // Stored unjudged, unlike the frame below.
              p.baud = v;
              return {};
          }}},
        {{"frame", true,
          [](Invocation&, PendingSerial& p, const std::string& v) -> OptionError {
              if (!isFrame(v)) return frameRefusal();
              p.frame = v;
              return {};
          }}},
        {{"unit", true,
          [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
              const auto unit = wholeWithin(v, modbus::kMinUnitId, modbus::kMaxUnitId);
              if (!unit) return usage("--unit must be a whole number from 1 to 255");
              Connection& c = inv.connection;
              // Must come before the push, since it takes empty units as the sign of the first
              // --unit. With --unit 5 --unit 9, unit stays 5 and units becomes 5, 9.
              if (c.units.empty()) c.unit = static_cast<int>(*unit);
              c.units.push_back(static_cast<int>(*unit));
              return {};
          }}},
        {{"timeout", true,
          [](Invocation& inv, PendingSerial&, const std::string& v) -> OptionError {
              // The checker takes a QString, hence the conversion; its value is used only when the
              // verdict is Valid.
              const CheckedNumber t = checkTimeoutSeconds(QString::fromStdString(v));
              if (t.verdict != FieldVerdict::Valid) {
                  return usage("--timeout must be a whole number of seconds from " +
                               std::to_string(kMinTcpTimeoutSeconds) + " to " +
                               std::to_string(kMaxTcpTimeoutSeconds));
              }
              inv.connection.timeoutS = t.value;
              return {};
          }}},
        {{"verbose", false,
          [](Invocation& inv, PendingSerial&, const std::string&) -> OptionError {
              inv.connection.verbose = true;
              return {};
          }}},
    };
    return table;
}

}  // namespace nivo::cli
