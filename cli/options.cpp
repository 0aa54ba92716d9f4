#include "cli/options.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "cli/commands/soiling_command.h"
#include "core/input/tcp_fields.h"
#include "core/input/whole_number.h"
#include "core/report/run_plan.h"
#include "modbus/frame_codec.h"
#include "station/register_map.h"

namespace nivo::cli {
namespace {

using Error = std::optional<UsageError>;
using Commands = std::vector<CommandKind>;

constexpr char kHostsComment = '#';

const std::vector<std::pair<CommandKind, std::string>> kCommandNames = {
    {CommandKind::Read, "read"},
    {CommandKind::Fw, "fw"},
    {CommandKind::Mode, "mode"},
    {CommandKind::NightSleep, "night-sleep"},
    {CommandKind::AutoNormalize, "auto-normalize"},
    {CommandKind::Norm, "norm"},
    {CommandKind::Config, "config"},
    {CommandKind::Scan, "scan"},
    {CommandKind::Report, "report"},
    {CommandKind::Discover, "discover"},
    {CommandKind::Soiling, "soiling"},
};

// What the options collect before the serial target can be built: --baud and --frame belong to
// the connection, except after `config`, where they are the station's new settings.
struct Pending {
    std::optional<std::string> serialDevice;
    std::optional<std::string> serialBaud;
    std::optional<std::string> serialFrame;
};

using Apply = std::function<Error(Invocation&, Pending&, const std::string&)>;

struct Option {
    bool takesValue;
    Commands only;  // the commands it goes with; empty: every command
    Apply apply;
};

UsageError usage(const std::string& text) {
    return UsageError{text};
}

// A duration above 0 and at most `max` (a day unless given), or the usage message naming
// `option`.
std::variant<Seconds, UsageError> durationSeconds(const std::string& option,
                                                  const std::string& text,
                                                  Seconds max = Seconds(kMaxDurationSeconds)) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0 ||
        Seconds(value) > max) {
        return usage(option + " must be a number of seconds above 0, at most " +
                     std::to_string(static_cast<long long>(max.count())));
    }
    return Seconds(value);
}

constexpr char kUnitSeparator = '/';

// The unit of a TCP station behind a gateway: HOST[:PORT]/UNIT.
std::variant<int, UsageError> unitOf(const std::string& text, const std::string& whole) {
    const auto unit = wholeWithin(text, modbus::kMinUnitId, modbus::kMaxUnitId);
    if (!unit) return usage("--tcp " + whole + ": the unit must be a whole number from 1 to 255");
    return static_cast<int>(*unit);
}

bool isFrame(const std::string& text) {
    return std::find(station::frameconfigs.begin(), station::frameconfigs.end(), text) !=
           station::frameconfigs.end();
}

// "modbus or cellular", "a, b or c".
std::string orList(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return out;
}

std::string baudList() {
    std::string out;
    for (int b : station::baudrates)
        out += (out.empty() ? "" : ", ") + std::to_string(b);
    return out;
}

mqtt::MqttSettings& settingsOf(Invocation& inv) {
    return inv.mqtt ? *inv.mqtt : inv.mqtt.emplace();
}

// An option whose value is kept as typed.
Apply textInto(std::string Invocation::*field) {
    return [field](Invocation& inv, Pending&, const std::string& v) -> Error {
        inv.*field = v;
        return {};
    };
}

// A switch without a value.
Apply flagInto(bool Invocation::*field) {
    return [field](Invocation& inv, Pending&, const std::string&) -> Error {
        inv.*field = true;
        return {};
    };
}

// A duration in seconds, checked by durationSeconds().
Apply durationInto(const std::string& option, std::optional<Seconds> Invocation::*field,
                   Seconds max = Seconds(kMaxDurationSeconds)) {
    return [option, field, max](Invocation& inv, Pending&, const std::string& v) -> Error {
        auto s = durationSeconds(option, v, max);
        if (auto* e = std::get_if<UsageError>(&s)) return std::move(*e);
        inv.*field = std::get<Seconds>(s);
        return {};
    };
}

// The options of the connection and the commands; options() adds the broker's.
const std::map<std::string, Option>& commandOptions() {
    static const std::map<std::string, Option> table = {
        {"tcp",
         {true,
          {},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              auto target = parseTcpTarget(v);
              if (auto* e = std::get_if<UsageError>(&target)) return *e;
              inv.tcp.push_back(std::get<TcpTarget>(target));
              return {};
          }}},
        {"hosts",
         {true,
          {CommandKind::Read, CommandKind::Fw},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              inv.hostsFiles.push_back(v);
              return {};
          }}},
        {"serial",
         {true,
          {},
          [](Invocation&, Pending& p, const std::string& v) -> Error {
              p.serialDevice = v;
              return {};
          }}},
        {"baud",
         {true,
          {},
          [](Invocation& inv, Pending& p, const std::string& v) -> Error {
              (inv.command == CommandKind::Config ? inv.baud : p.serialBaud.emplace()) = v;
              return {};
          }}},
        {"frame",
         {true,
          {},
          [](Invocation& inv, Pending& p, const std::string& v) -> Error {
              if (!isFrame(v)) return usage("--frame must be 8-N-1 or 8-E-1");
              (inv.command == CommandKind::Config ? inv.frame : p.serialFrame.emplace()) = v;
              return {};
          }}},
        {"unit",
         {true,
          {},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              const auto unit = wholeWithin(v, modbus::kMinUnitId, modbus::kMaxUnitId);
              if (!unit) return usage("--unit must be a whole number from 1 to 255");
              if (inv.units.empty()) inv.unit = static_cast<int>(*unit);
              inv.units.push_back(static_cast<int>(*unit));
              return {};
          }}},
        {"timeout",
         {true,
          {},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              const CheckedNumber t = checkTimeoutSeconds(QString::fromStdString(v));
              if (t.verdict != FieldVerdict::Valid) {
                  return usage("--timeout must be a whole number of seconds from " +
                               std::to_string(kMinTcpTimeoutSeconds) + " to " +
                               std::to_string(kMaxTcpTimeoutSeconds));
              }
              inv.timeoutS = t.value;
              return {};
          }}},
        {"format",
         {true,
          {CommandKind::Read, CommandKind::Fw},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              const auto format = outputFormatOf(v);
              if (!format) return usage("--format must be table, json or csv");
              inv.format = *format;
              inv.formatGiven = true;
              return {};
          }}},
        {"every", {true, {CommandKind::Read}, durationInto("--every", &Invocation::every)}},
        {"count",
         {true,
          {CommandKind::Read},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              const auto n = wholeWithin(v, 1, INT64_MAX);
              if (!n) return usage("--count must be a whole number from 1 on");
              inv.count = *n;
              return {};
          }}},
        {"jobs",
         {true,
          {CommandKind::Read, CommandKind::Fw},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              const auto n = wholeWithin(v, 1, kMaxJobs);
              if (!n) {
                  return usage("--jobs must be a whole number from 1 to " +
                               std::to_string(kMaxJobs));
              }
              inv.jobs = static_cast<int>(*n);
              return {};
          }}},
        {"address", {true, {CommandKind::Config}, textInto(&Invocation::address)}},
        {"max-time",
         {true,
          {CommandKind::Mode, CommandKind::NightSleep, CommandKind::AutoNormalize,
           CommandKind::Norm, CommandKind::Config},
          durationInto("--max-time", &Invocation::maxTime)}},
        {"yes", {false, {CommandKind::Config}, flagInto(&Invocation::yes)}},
        {"all", {false, {CommandKind::Scan}, flagInto(&Invocation::all)}},
        {"reads",
         {true,
          {CommandKind::Report},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              const auto n = wholeWithin(v, report::kMinReads, report::kMaxReads);
              if (!n) {
                  return usage("--reads must be a whole number from " +
                               std::to_string(report::kMinReads) + " to " +
                               std::to_string(report::kMaxReads));
              }
              inv.reads = static_cast<int>(*n);
              return {};
          }}},
        {"interval",
         {true, {CommandKind::Report}, durationInto("--interval", &Invocation::interval)}},
        {"site", {true, {CommandKind::Report}, textInto(&Invocation::site)}},
        {"station", {true, {CommandKind::Report}, textInto(&Invocation::stationLabel)}},
        {"technician", {true, {CommandKind::Report}, textInto(&Invocation::technician)}},
        {"notes", {true, {CommandKind::Report}, textInto(&Invocation::notes)}},
        {"out", {true, {CommandKind::Report}, textInto(&Invocation::out)}},
        {"thorough", {false, {CommandKind::Discover}, flagInto(&Invocation::thorough)}},
        {"allowance",
         {true,
          {CommandKind::Discover},
          durationInto("--allowance", &Invocation::allowance, kMaxAllowance)}},
        {"verbose", {false, {}, flagInto(&Invocation::verbose)}},
        {"mqtt",
         {true,
          {CommandKind::Read},
          [](Invocation& inv, Pending&, const std::string& v) -> Error {
              auto broker = parseHostPort(v, "--mqtt");
              if (auto* e = std::get_if<UsageError>(&broker)) return *e;
              const HostPort& where = std::get<HostPort>(broker);
              mqtt::MqttSettings& settings = settingsOf(inv);
              settings.host = where.host;
              settings.port = where.port;
              settings.hostIsV6 = where.v6;
              return {};
          }}},
    };
    return table;
}

const std::map<std::string, Option>& options() {
    static const std::map<std::string, Option> table = [] {
        std::map<std::string, Option> all = commandOptions();
        // Each broker setting makes the settings exist; checkInvocation refuses them without
        // --mqtt.
        for (const mqtt::SettingOption& setting : mqtt::settingOptions()) {
            all.emplace(setting.name,
                        Option{setting.takesValue,
                               {CommandKind::Read},
                               [apply = setting.apply](Invocation& inv, Pending&,
                                                       const std::string& v) -> Error {
                                   if (auto refusal = apply(settingsOf(inv), v)) {
                                       return usage(*refusal);
                                   }
                                   return {};
                               }});
        }
        return all;
    }();
    return table;
}

// The serial target from what the options collected.
Error finishSerial(Invocation& inv, const Pending& p) {
    if (!p.serialDevice) {
        if (p.serialBaud || p.serialFrame) return usage("--baud and --frame go with --serial");
        return {};
    }
    SerialTarget target{*p.serialDevice, station::kDefaultBaud,
                        p.serialFrame.value_or(std::string(station::kDefaultFrame))};
    if (p.serialBaud) {
        const auto n = parseWholeNumber(*p.serialBaud);
        const bool listed = n && n->value &&
                            std::find(station::baudrates.begin(), station::baudrates.end(),
                                      *n->value) != station::baudrates.end();
        if (!listed) return usage("--baud must be one of " + baudList());
        target.baud = static_cast<int>(*n->value);
    }
    inv.serial = target;
    return {};
}

Error checkOptionScope(const std::string& name, const Option& option, CommandKind command) {
    if (option.only.empty() || command == CommandKind::None) return {};
    if (std::find(option.only.begin(), option.only.end(), command) != option.only.end()) return {};
    return usage("--" + name + " does not go with " + commandName(command));
}

}  // namespace

std::optional<OutputFormat> outputFormatOf(const std::string& name) {
    static const std::map<std::string, OutputFormat> formats = {
        {"table", OutputFormat::Table}, {"json", OutputFormat::Json}, {"csv", OutputFormat::Csv}};
    const auto it = formats.find(name);
    if (it == formats.end()) return std::nullopt;
    return it->second;
}

CommandKind commandFromName(const std::string& name) {
    for (const auto& [kind, text] : kCommandNames) {
        if (text == name) return kind;
    }
    return CommandKind::None;
}

std::vector<std::string> tableArguments(CommandKind kind) {
    std::vector<std::string> out;
    const std::string word = commandName(kind);
    for (const station::CommandRow& row : station::mbWrites) {
        if (row.shellWord == word) out.emplace_back(row.shellArgument);
    }
    return out;
}

std::optional<station::Command> tableCommand(const Invocation& inv) {
    const std::string word = commandName(inv.command);
    const std::string argument = inv.arguments.empty() ? std::string() : inv.arguments.front();
    for (const station::CommandRow& row : station::mbWrites) {
        if (row.shellWord == word && row.shellArgument == argument) return station::commandOf(row);
    }
    return std::nullopt;
}

std::string commandName(CommandKind kind) {
    for (const auto& [k, text] : kCommandNames) {
        if (k == kind) return text;
    }
    return {};
}

std::optional<int64_t> wholeWithin(const std::string& text, int64_t lo, int64_t hi) {
    const auto n = parseWholeNumber(text);
    if (!n || !n->within(lo, hi)) return std::nullopt;
    return *n->value;
}

std::variant<HostPort, UsageError> parseHostPort(const std::string& text,
                                                 const std::string& option) {
    HostPort out{text, std::nullopt, false};
    std::optional<std::string> portText;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return usage(option + " " + text + ": missing ']'");
        out.host = text.substr(1, close - 1);
        out.v6 = true;
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return usage(option + " " + text + ": expected ':PORT' after ']'");
            }
            portText = rest.substr(1);
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const size_t colon = text.find(':');
        out.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    } else {
        out.v6 = text.find(':') != std::string::npos;
    }
    if (out.host.empty()) return usage(option + " " + text + ": no host");
    if (portText) {
        const CheckedNumber port = checkServerPort(QString::fromStdString(*portText));
        if (port.verdict != FieldVerdict::Valid) {
            return usage(option + " " + text + ": the port must be a whole number from " +
                         std::to_string(kMinServerPort) + " to " + std::to_string(kMaxServerPort));
        }
        out.port = port.value;
    }
    return out;
}

std::variant<TcpTarget, UsageError> parseTcpTarget(const std::string& text) {
    // The unit follows the last '/', which no host name or address holds.
    const size_t slash = text.rfind(kUnitSeparator);
    std::optional<int> unit;
    if (slash != std::string::npos) {
        auto parsed = unitOf(text.substr(slash + 1), text);
        if (auto* e = std::get_if<UsageError>(&parsed)) return *e;
        unit = std::get<int>(parsed);
    }
    auto parsed = parseHostPort(text.substr(0, slash), "--tcp");
    if (auto* e = std::get_if<UsageError>(&parsed)) return *e;
    const HostPort& where = std::get<HostPort>(parsed);
    TcpTarget target{where.host, where.port.value_or(kDefaultTcpPort), {}, unit};
    target.label =
        (where.v6 ? "[" + where.host + "]" : where.host) + ":" + std::to_string(target.port);
    return target;
}

std::variant<std::vector<TcpTarget>, UsageError> parseHostsText(const std::string& text) {
    std::vector<TcpTarget> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == kHostsComment) continue;
        const auto last = line.find_last_not_of(" \t\r");
        auto target = parseTcpTarget(line.substr(first, last - first + 1));
        if (auto* e = std::get_if<UsageError>(&target)) return *e;
        out.push_back(std::get<TcpTarget>(target));
    }
    // Nothing to do is a mistake (an emptied file, the wrong file), never a success.
    if (out.empty()) return usage("names no station (only blank and comment lines)");
    return out;
}

std::variant<Invocation, UsageError> parseArguments(const std::vector<std::string>& args) {
    Invocation inv;
    inv.unit = station::kDefaultSlaveId;
    Pending pending;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& token = args[i];
        if (token == "--help" || token == "-h") {
            inv.help = true;
            continue;
        }
        if (token.rfind("--", 0) != 0) {
            if (inv.command != CommandKind::None) {
                inv.arguments.push_back(token);
                continue;
            }
            inv.command = commandFromName(token);
            if (inv.command == CommandKind::None) return usage("unknown command: " + token);
            // soiling reads files, with options of its own: every word after it is its own.
            if (inv.command == CommandKind::Soiling) {
                for (++i; i < args.size(); ++i) {
                    const bool help = args[i] == "--help" || args[i] == "-h";
                    if (help) inv.help = true;
                    if (!help) inv.arguments.push_back(args[i]);
                }
                if (auto e = finishSerial(inv, pending)) return *e;
                return inv;
            }
            continue;
        }
        const size_t eq = token.find('=');
        const std::string name = token.substr(2, eq == std::string::npos ? eq : eq - 2);
        const auto it = options().find(name);
        if (it == options().end()) return usage("unknown option: --" + name);
        const Option& option = it->second;
        std::string value;
        if (option.takesValue) {
            if (eq != std::string::npos) {
                value = token.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return usage("--" + name + " needs a value");
            }
        } else if (eq != std::string::npos) {
            return usage("--" + name + " takes no value");
        }
        if (auto e = option.apply(inv, pending, value)) return *e;
    }
    if (inv.help) return inv;
    // Scopes are checked once the command is known, wherever the option stood.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0) continue;
        const size_t eq = args[i].find('=');
        const std::string name = args[i].substr(2, eq == std::string::npos ? eq : eq - 2);
        const auto it = options().find(name);
        if (it == options().end()) continue;
        if (auto e = checkOptionScope(name, it->second, inv.command)) return *e;
        if (it->second.takesValue && eq == std::string::npos) ++i;
    }
    if (auto e = finishSerial(inv, pending)) return *e;
    return inv;
}

std::optional<UsageError> checkInvocation(const Invocation& inv) {
    if (inv.command == CommandKind::None) {
        return usage(
            "no command given (read, fw, mode, night-sleep, auto-normalize, norm, config, "
            "scan, report, discover, soiling); see --help");
    }
    if (inv.command == CommandKind::Soiling) return checkSoilingInvocation(inv);
    const bool tcp = !inv.tcp.empty() || !inv.hostsFiles.empty();
    if (!tcp && !inv.serial) {
        return usage("no station given: --tcp HOST[:PORT], --hosts FILE or --serial DEVICE");
    }
    if (tcp && inv.serial) return usage("--serial does not go with --tcp or --hosts");
    if (inv.command == CommandKind::Discover && !inv.serial) {
        return usage("discover searches a serial line: give --serial DEVICE");
    }
    const bool many = inv.fleet();
    if (many && inv.command != CommandKind::Read && inv.command != CommandKind::Fw) {
        return usage(commandName(inv.command) +
                     " takes one station; only read and fw take several");
    }
    if (inv.units.size() > 1 && !inv.serial) {
        return usage(
            "--unit goes once with --tcp and --hosts; name a station behind a gateway "
            "as HOST[:PORT]/UNIT");
    }
    if (many && !inv.mqtt && (inv.every || inv.count)) {
        return usage("--every and --count take one station, or several with --mqtt");
    }
    if (inv.mqtt) {
        if (const auto refusal = mqtt::checkSettings(*inv.mqtt)) return usage(*refusal);
        if (inv.formatGiven) return usage("--mqtt publishes JSON: --format does not go with it");
    }
    if (inv.format == OutputFormat::Csv && inv.command == CommandKind::Fw) {
        return usage("fw writes table or json");
    }

    const auto words = [&](size_t n) { return inv.arguments.size() == n; };
    const auto noWords = [&]() -> Error {
        if (words(0)) return {};
        return usage(commandName(inv.command) + " takes no words: " + inv.arguments[0]);
    };
    switch (inv.command) {
        case CommandKind::Mode:
        case CommandKind::NightSleep:
        case CommandKind::AutoNormalize: {
            const std::vector<std::string> choices = tableArguments(inv.command);
            if (choices == std::vector<std::string>{""}) return noWords();
            const bool listed = words(1) && std::find(choices.begin(), choices.end(),
                                                      inv.arguments[0]) != choices.end();
            if (!listed) return usage(commandName(inv.command) + " takes " + orList(choices));
            break;
        }
        case CommandKind::Norm:
            if (!words(2) || (inv.arguments[0] != "clean" && inv.arguments[0] != "soiled")) {
                return usage("norm takes clean or soiled, then the value");
            }
            break;
        case CommandKind::Config:
            if (!words(0)) return usage("config takes no words, only its options");
            if (inv.address.empty()) return usage("config needs --address N");
            break;
        case CommandKind::Report:
            if (!words(0)) return usage("report takes no words, only its options");
            if (inv.out.empty()) return usage("report needs --out FILE");
            break;
        case CommandKind::Read:
        case CommandKind::Fw:
        case CommandKind::Scan:
        case CommandKind::Discover:
            return noWords();
        case CommandKind::Soiling:  // checked above
            break;
        case CommandKind::None:
            break;
    }
    return {};
}

}  // namespace nivo::cli
