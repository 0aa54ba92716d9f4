#pragma once
// The command line of nivo-cli turned into plain data, with every check that needs no station:
// the connection (the options before the command word), the command and its own options, one
// struct a command. The words and their options are rows of the command table
// (cli/command_table.h). Pure: no files, no output.
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/mqtt/mqtt_settings.h"
#include "core/clock.h"
#include "core/soiling/soiling_settings.h"
#include "station/register_map.h"

namespace nivo::cli {

struct ReadingFormat;

enum class CommandKind {
    None,
    Read,
    Fw,
    Mode,
    NightSleep,
    AutoNormalize,
    Norm,
    Config,
    Scan,
    Report,
    Discover,
    Soiling,
};

inline constexpr int kDefaultTcpPort = 502;
inline constexpr int kDefaultJobs = 16;
inline constexpr int kMaxJobs = 1024;
// The longest --every and --max-time: a day. Longer waits are surely typing errors, and a wait
// past what the clock can count would end at once instead.
inline constexpr double kMaxDurationSeconds = 86400;
// The longest response allowance `discover` takes: a station slower than a minute to answer is
// not one a search can wait for at every setting.
inline constexpr Seconds kMaxAllowance{60};

struct TcpTarget {
    std::string host;  // without brackets
    int port = kDefaultTcpPort;
    std::string label;        // HOST:PORT as shown in result lines ([v6]:PORT for IPv6)
    std::optional<int> unit;  // HOST[:PORT]/UNIT: a station behind a Modbus TCP gateway
};

// HOST, HOST:PORT, [V6] or [V6]:PORT, as --tcp and --mqtt take it.
struct HostPort {
    std::string host;  // without brackets
    std::optional<int> port;
    bool v6 = false;
};

struct SerialTarget {
    std::string device;
    int baud = 0;
    std::string frame;
};

// The stations and how to reach them.
struct Connection {
    std::vector<TcpTarget> tcp;
    std::vector<std::string> hostsFiles;  // read by the caller, one host a line
    std::optional<SerialTarget> serial;
    int unit = station::kDefaultSlaveId;  // the first --unit, or the default slave ID
    std::vector<int> units;               // every --unit given; several only with --serial
    std::optional<int> timeoutS;          // TCP; nullopt: the default of the command
    bool verbose = false;                 // the program's log lines to standard error

    // Several stations: more than one --tcp, a hosts file (its lines are tagged with their
    // host even when it holds one), or several units on one serial line.
    [[nodiscard]] bool fleet() const {
        return tcp.size() > 1 || !hostsFiles.empty() || units.size() > 1;
    }
};

// read: the measurement block, once, in rounds, or published to a broker.
struct ReadOptions {
    const ReadingFormat* format = nullptr;  // nullptr: the table's first, the default
    bool formatGiven = false;
    std::optional<Seconds> every;
    std::optional<long long> count;
    int jobs = kDefaultJobs;
    std::optional<mqtt::MqttSettings> mqtt;  // --mqtt: readings go to a broker
};

// fw: the firmware register.
struct FwOptions {
    const ReadingFormat* format = nullptr;
    bool formatGiven = false;
    int jobs = kDefaultJobs;
};

// mode, night-sleep, auto-normalize and norm: a command of the station, named by its words.
struct StationCommandOptions {
    std::optional<Seconds> maxTime;  // the window of the command's attempts
};

// config: the station's new Modbus settings, as typed (checked as the window checks them).
struct ConfigOptions {
    std::string address;
    std::string baud;   // empty: the default
    std::string frame;  // empty: the default
    bool yes = false;
    std::optional<Seconds> maxTime;
};

struct ScanOptions {
    bool all = false;
};

// report: the run's reads and their spacing (nullopt: the defaults), the technician's fields as
// typed, and the output files' path without .json / .html.
struct ReportOptions {
    std::optional<int> reads;
    std::optional<Seconds> interval;
    std::string site;
    std::string stationLabel;
    std::string technician;
    std::string notes;
    std::string out;
};

struct DiscoverOptions {
    bool thorough = false;             // every slave ID at every setting
    std::optional<Seconds> allowance;  // nullopt: the default
};

enum class SoilingOutput { Table, Json, Csv };

// soiling: the summary's settings and output; its files are the words after it.
struct SoilingOptions {
    soiling::Settings settings;
    SoilingOutput format = SoilingOutput::Table;
};

using CommandOptions =
    std::variant<std::monostate, ReadOptions, FwOptions, StationCommandOptions, ConfigOptions,
                 ScanOptions, ReportOptions, DiscoverOptions, SoilingOptions>;

struct Invocation {
    CommandKind command = CommandKind::None;
    bool help = false;  // --help: the help of `command` (None: the program's)
    Connection connection;
    CommandOptions options;          // the command's own; std::monostate without a command
    std::vector<std::string> words;  // the command's words (modbus, on, clean -5; soiling's files)

    template <class Options>
    [[nodiscard]] const Options& as() const {
        return std::get<Options>(options);
    }
};

struct UsageError {
    std::string message;
};

// A typed whole number within [lo, hi], as every numeric option takes it.
[[nodiscard]] std::optional<int64_t> wholeWithin(const std::string& text, int64_t lo, int64_t hi);

// `args` without the program name.
[[nodiscard]] std::variant<Invocation, UsageError> parseArguments(
    const std::vector<std::string>& args);

// HOST, HOST:PORT, [V6] or [V6]:PORT; a bare IPv6 address without brackets has no port. `option`
// names where the text came from in the message of a refusal.
[[nodiscard]] std::variant<HostPort, UsageError> parseHostPort(const std::string& text,
                                                               const std::string& option);

// A station over TCP: HOST[:PORT] as parseHostPort takes it, then optionally /UNIT.
[[nodiscard]] std::variant<TcpTarget, UsageError> parseTcpTarget(const std::string& text);

// The hosts of a hosts file: one a line, blank lines and lines starting with '#' skipped; a
// file that names no host is refused.
[[nodiscard]] std::variant<std::vector<TcpTarget>, UsageError> parseHostsText(
    const std::string& text);

// The checks that span several options (connection given, several stations only where the
// command takes them, then the command's own); run after the hosts files are loaded.
[[nodiscard]] std::optional<UsageError> checkInvocation(const Invocation& inv);

// The command word of a kind, and the kind of a word (None for no command's).
[[nodiscard]] std::string commandName(CommandKind kind);
[[nodiscard]] CommandKind commandFromName(const std::string& name);

// "modbus or cellular", "a, b or c".
[[nodiscard]] std::string orList(const std::vector<std::string>& words);

// The command table's rows under a command word, by their argument ("modbus", "cellular"; ""
// for a word that takes none), and the row an invocation names.
[[nodiscard]] std::vector<std::string> tableArguments(CommandKind kind);
[[nodiscard]] std::optional<station::Command> tableCommand(const Invocation& inv);

}  // namespace nivo::cli
