#pragma once
// The command line of nivo-cli turned into plain data, with every check that needs no station.
// Pure: no files, no output.
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/mqtt/mqtt_settings.h"
#include "core/clock.h"
#include "station/register_map.h"

namespace nivo::cli {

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
enum class OutputFormat { Table, Json, Csv };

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

struct Invocation {
    CommandKind command = CommandKind::None;
    bool help = false;  // --help: the help of `command` (None: the program's)

    std::vector<TcpTarget> tcp;
    std::vector<std::string> hostsFiles;  // read by the caller, one host a line
    std::optional<SerialTarget> serial;
    int unit = 0;                 // the first --unit, or the default slave ID
    std::vector<int> units;       // every --unit given; several only with --serial
    std::optional<int> timeoutS;  // TCP; nullopt: the default of the command

    OutputFormat format = OutputFormat::Table;
    bool formatGiven = false;
    std::optional<Seconds> every;
    std::optional<long long> count;
    int jobs = kDefaultJobs;
    bool yes = false;
    bool all = false;
    bool thorough = false;             // discover: every slave ID at every setting
    std::optional<Seconds> allowance;  // discover; nullopt: the default
    bool verbose = false;
    std::optional<Seconds> maxTime;  // the window of a command's attempts

    std::vector<std::string> arguments;  // the command's words (modbus, on, clean -5, ...)
    std::string address;                 // config: as typed, checked as the window checks it
    std::string baud;
    std::string frame;

    // report: the run's reads and their spacing (nullopt: the defaults), the technician's fields
    // as typed, and the output files' path without .json / .html.
    std::optional<int> reads;
    std::optional<Seconds> interval;
    std::string site;
    std::string stationLabel;
    std::string technician;
    std::string notes;
    std::string out;

    std::optional<mqtt::MqttSettings> mqtt;  // --mqtt: readings go to a broker

    // Several stations: more than one --tcp, a hosts file (its lines are tagged with their
    // host even when it holds one), or several units on one serial line.
    [[nodiscard]] bool fleet() const {
        return tcp.size() > 1 || !hostsFiles.empty() || units.size() > 1;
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

// The checks that span several options (connection given, several stations only for read and fw,
// the command's words); run after the hosts files are loaded.
[[nodiscard]] std::optional<UsageError> checkInvocation(const Invocation& inv);

// "table", "json" or "csv", as --format takes them.
[[nodiscard]] std::optional<OutputFormat> outputFormatOf(const std::string& name);

[[nodiscard]] CommandKind commandFromName(const std::string& name);
[[nodiscard]] std::string commandName(CommandKind kind);

// The command table's rows under a command word, by their argument ("modbus", "cellular"; ""
// for a word that takes none), and the row an invocation names.
[[nodiscard]] std::vector<std::string> tableArguments(CommandKind kind);
[[nodiscard]] std::optional<station::Command> tableCommand(const Invocation& inv);

}  // namespace nivo::cli
