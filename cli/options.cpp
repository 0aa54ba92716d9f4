/*
 * Turns the command line into an Invocation, and the texts of options and hosts files into checked
 * values. parseArguments() goes over the arguments once to split them into command, words and
 * options, then hands each option to the row that owns it, which depends on the command; the
 * serial target comes last, from the parts left in PendingSerial. checkInvocation() judges the
 * result against the command's row; parseArguments() does not call it, so that is left to the
 * caller. Refusals come back as UsageError values.
 */
#include "cli/options.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "cli/command_table.h"
#include "cli/option_rows.h"
#include "core/input/tcp_fields.h"
#include "core/input/whole_number.h"
#include "modbus/frame_codec.h"
#include "station/register_map.h"

namespace nivo::cli {
namespace {

constexpr char kHostsComment = '#';
constexpr char kUnitSeparator = '/';

// The unit of a TCP station behind a gateway: HOST[:PORT]/UNIT.
std::variant<int, UsageError> unitOf(const std::string& text, const std::string& whole) {
    // The message below spells the range out, so it has to change together with kMinUnitId and
    // kMaxUnitId.
    const auto unit = wholeWithin(text, modbus::kMinUnitId, modbus::kMaxUnitId);
    if (!unit) return usage("--tcp " + whole + ": the unit must be a whole number from 1 to 255");
    return static_cast<int>(*unit);
}

// "a, b, c", "a, b and c".
std::string joined(const std::vector<std::string>& words, const std::string& last) {
    std::string out;
    // The first word is tested for before the last one, so a single word, which is both, gets no
    // separator. With " and ", three words join as "a", then ", b", then " and c".
    for (size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
    return out;
}

std::string commaList(const std::vector<std::string>& words) {
    return joined(words, ", ");
}

std::string andList(const std::vector<std::string>& words) {
    return joined(words, " and ");
}

std::string baudList() {
    std::string out;
    for (int b : station::baudrates)
        out += (out.empty() ? "" : ", ") + std::to_string(b);
    return out;
}

// The serial target from what the connection's options collected.
OptionError finishSerial(Connection& connection, const PendingSerial& p) {
    // A baud rate or frame without a device has nothing to apply to, so it is refused rather than
    // dropped; with none of the three the connection simply has no serial target.
    if (!p.device) {
        if (p.baud || p.frame) return usage("--baud and --frame go with --serial");
        return {};
    }
    SerialTarget target{*p.device, station::kDefaultBaud,
                        p.frame.value_or(std::string(station::kDefaultFrame))};
    if (p.baud) {
        // The number and its value are both optional, so each is tested before the value is looked
        // up in the list. The frame is passed on as typed, without a check here.
        const auto n = parseWholeNumber(*p.baud);
        const bool listed = n && n->value &&
                            std::find(station::baudrates.begin(), station::baudrates.end(),
                                      *n->value) != station::baudrates.end();
        if (!listed) return usage("--baud must be one of " + baudList());
        target.baud = static_cast<int>(*n->value);
    }
    connection.serial = target;
    return {};
}

// Anything without two leading dashes is a word, so "-5" is not taken for an option.
bool isOption(const std::string& token) {
    return token.rfind("--", 0) == 0;
}

bool isHelp(const std::string& token) {
    return token == "--help" || token == "-h";
}

// The pointer leads into `rows`, which must outlive it.
const OptionRow* rowNamed(const OptionRows& rows, const std::string& name) {
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) { return r.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

const ConnectionOption* connectionOption(const std::string& name) {
    const auto& rows = connectionOptions();
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [&](const ConnectionOption& o) { return o.row.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

// Any row of that name: the connection's or a command's. Rows of one name agree on whether they
// take a value, so the command line can be split before the command is known.
const OptionRow* anyRowNamed(const std::string& name) {
    if (const ConnectionOption* c = connectionOption(name)) return &c->row;
    for (const CommandRow& command : commandTable()) {
        if (const OptionRow* r = rowNamed(command.options, name)) return r;
    }
    return nullptr;
}

// An option as typed: --name VALUE or --name=VALUE.
struct Token {
    std::string name;
    std::string value;
    bool afterWord = false;  // after the command word
};

// The option at args[i] (which it may step past, to its value), or the refusal.
std::variant<Token, UsageError> optionAt(const std::vector<std::string>& args, size_t& i,
                                         const OptionRow* (*find)(const std::string&)) {
    const std::string& token = args[i];
    const size_t eq = token.find('=');
    // For "--unit=3" the '=' is at 6, so the name is the 4 characters from 2 on. Without '=' the
    // count is npos and the name runs to the end.
    Token out{token.substr(2, eq == std::string::npos ? eq : eq - 2), {}, false};
    const OptionRow* row = find(out.name);
    if (row == nullptr) return usage("unknown option: --" + out.name);
    if (row->takesValue) {
        if (eq != std::string::npos) {
            // Split at the first '=', so a value may hold more of them: "--name=a=b" gives "a=b".
            // "--name=" gives an empty value, which is left for the row to judge.
            out.value = token.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, even "--help". Stepping i
            // keeps the caller's loop from reading it a second time as a word or an option.
            out.value = args[++i];
        } else {
            return usage("--" + out.name + " needs a value");
        }
    } else if (eq != std::string::npos) {
        return usage("--" + out.name + " takes no value");
    }
    return out;
}

// The words after a command that owns them (soiling): its files and its options. The first
// refusal is kept, to be told unless --help was asked for; the words after it are only looked at
// for --help.
void readOwnWords(const CommandRow& command, const std::vector<std::string>& args, size_t from,
                  Invocation& inv, std::optional<UsageError>& refusal) {
    // ApplyOption wants a PendingSerial; what a row puts in this one is dropped, since these are
    // the command's options and not the connection's.
    PendingSerial none;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (isHelp(word)) {
            inv.help = true;
            continue;
        }
        if (refusal) continue;
        if (!isOption(word)) {
            inv.words.push_back(word);
            continue;
        }
        const size_t eq = word.find('=');
        const std::string name = word.substr(2, eq == std::string::npos ? eq : eq - 2);
        const OptionRow* row = rowNamed(command.options, name);
        if (row == nullptr) {
            refusal = usage("--" + name + " " + std::string(command.unknownOption));
            continue;
        }
        // Each option read here is given a value: takesValue is not consulted, so a row made by
        // flagOption() does not fit a command that owns its words.
        std::string value;
        if (eq != std::string::npos) {
            value = word.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            refusal = usage("--" + name + " needs a value");
            continue;
        }
        // No earlier refusal can be lost here, as the loop gets this far only while there is none;
        // an accepted value leaves it empty.
        refusal = row->apply(inv, none, value);
    }
}

}  // namespace

std::variant<Seconds, UsageError> durationSeconds(const std::string& option,
                                                  const std::string& text, Seconds max) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars() stops at the first character it can't use, so "5s" parses as 5 and is refused
    // because ptr is not at the end. It also reads "nan", which would pass both comparisons below,
    // hence isfinite().
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0 ||
        Seconds(value) > max) {
        return usage(option + " must be a number of seconds above 0, at most " +
                     std::to_string(static_cast<long long>(max.count())));
    }
    return Seconds(value);
}

std::string orList(const std::vector<std::string>& words) {
    return joined(words, " or ");
}

CommandKind commandFromName(const std::string& name) {
    for (const CommandRow& row : commandTable()) {
        if (row.word == name) return row.kind;
    }
    // The table must have no row of this kind: parseArguments() knows an unknown word by
    // commandRow() finding nothing for it.
    return CommandKind::None;
}

std::string commandName(CommandKind kind) {
    const CommandRow* row = commandRow(kind);
    return row ? std::string(row->word) : std::string();
}

std::optional<int64_t> wholeWithin(const std::string& text, int64_t lo, int64_t hi) {
    const auto n = parseWholeNumber(text);
    // The value is read right after this test, so within() has to be false for a number that has
    // none.
    if (!n || !n->within(lo, hi)) return std::nullopt;
    return *n->value;
}

std::variant<HostPort, UsageError> parseHostPort(const std::string& text,
                                                 const std::string& option) {
    // The host starts as the whole text, which stands when no port is split off below.
    HostPort out{text, std::nullopt, false};
    std::optional<std::string> portText;
    if (!text.empty() && text.front() == '[') {
        // In "[::1]:502" the bracket closes at 4, so the host is the 3 characters "::1" and the
        // rest is ":502". The brackets are what lets an IPv6 address carry a port.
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
        // "host:" leaves an empty text here, which is still checked as a port and not taken as a
        // port left out.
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
    // Without a slash the position is npos, and substr() returns the whole text.
    auto parsed = parseHostPort(text.substr(0, slash), "--tcp");
    if (auto* e = std::get_if<UsageError>(&parsed)) return *e;
    const HostPort& where = std::get<HostPort>(parsed);
    TcpTarget target{where.host, where.port.value_or(kDefaultTcpPort), {}, unit};
    // The label names the port even when it was left out, and puts the brackets back: "[::1]:503"
    // stays as it is. The unit is in its own field, not in the label.
    target.label =
        (where.v6 ? "[" + where.host + "]" : where.host) + ":" + std::to_string(target.port);
    return target;
}

std::variant<std::vector<TcpTarget>, UsageError> parseHostsText(const std::string& text) {
    std::vector<TcpTarget> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Trimming '\r' lets files with Windows line ends through. A '#' makes a comment only as
        // the first character that is not blank; further on it is part of the target.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == kHostsComment) continue;
        const auto last = line.find_last_not_of(" \t\r");
        auto target = parseTcpTarget(line.substr(first, last - first + 1));
        // One bad line refuses the whole text, so a fleet is never read with some of its stations
        // missing.
        if (auto* e = std::get_if<UsageError>(&target)) return *e;
        out.push_back(std::get<TcpTarget>(target));
    }
    // Nothing to do is a mistake (an emptied file, the wrong file), never a success.
    if (out.empty()) return usage("names no station (only blank and comment lines)");
    return out;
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
    // Without a word the argument is empty and matches a row whose shellArgument is empty too.
    // Words after the first are not looked at here.
    const std::string argument = inv.words.empty() ? std::string() : inv.words.front();
    for (const station::CommandRow& row : station::mbWrites) {
        if (row.shellWord == word && row.shellArgument == argument) return station::commandOf(row);
    }
    return std::nullopt;
}

// An unknown command, an unknown option, a missing value or a value its row refuses ends the
// parsing at once, even beside --help. The other refusals are held back until it is known that
// help was not asked for.
std::variant<Invocation, UsageError> parseArguments(const std::vector<std::string>& args) {
    Invocation inv;
    const CommandRow* command = nullptr;
    std::vector<Token> tokens;
    std::optional<UsageError> ownRefusal;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& token = args[i];
        if (isHelp(token)) {
            inv.help = true;
            continue;
        }
        if (!isOption(token)) {
            if (command) {
                inv.words.push_back(token);
                continue;
            }
            command = commandRow(commandFromName(token));
            if (!command) return usage("unknown command: " + token);
            inv.command = command->kind;
            // Gives the variant the command's own options struct before any row is applied:
            // optionsOf() uses std::get, which throws when another type is held.
            inv.options = command->blank;
            if (command->ownsWords) {
                readOwnWords(*command, args, i + 1, inv, ownRefusal);
                // readOwnWords() has gone through the rest of the arguments, so going on would
                // read them twice.
                break;
            }
            continue;
        }
        auto option = optionAt(args, i, anyRowNamed);
        if (auto* e = std::get_if<UsageError>(&option)) return *e;
        Token& t = std::get<Token>(option);
        t.afterWord = command != nullptr;
        tokens.push_back(std::move(t));
    }

    // Each option goes to its row now that the command is known: after the command word a name
    // the command has is the command's (config's --baud and --frame are the station's new
    // settings), anywhere else a connection option is the connection's.
    PendingSerial pending;
    std::optional<UsageError> outOfScope;
    for (const Token& t : tokens) {
        const OptionRow* own = command ? rowNamed(command->options, t.name) : nullptr;
        const ConnectionOption* link = connectionOption(t.name);
        // Only a connection option can be applied without a command.
        if (!command && !link) continue;  // no command to apply it to: the check says so
        // For "--baud 9600 config", afterWord is false and the connection has that name, so the
        // connection gets it; after the word, config does. A name the connection lacks is the
        // command's on either side of the word.
        const bool commands = own && (t.afterWord || !link);
        const OptionRow* row = commands ? own : link ? &link->row : nullptr;
        // --hosts names several stations: a command of one station refuses it by name.
        const bool fleetOnly =
            !commands && link && link->fleetOnly && command && command->station && !command->fleet;
        // A name known only to some other command got through optionAt() and ends up here without
        // a row. The first such option is the one told.
        if (!row || fleetOnly) {
            if (!outOfScope)
                outOfScope =
                    usage("--" + t.name + " does not go with " + std::string(command->word));
            continue;
        }
        if (auto e = row->apply(inv, pending, t.value)) return *e;
    }
    // Has to come before the held refusals, or a mistake elsewhere on the line would hide the
    // help.
    if (inv.help) return inv;
    if (outOfScope) return *outOfScope;
    if (ownRefusal) return *ownRefusal;
    // Built after the loop because the device, baud rate and frame may come in any order.
    if (auto e = finishSerial(inv.connection, pending)) return *e;
    return inv;
}

std::optional<UsageError> checkInvocation(const Invocation& inv) {
    const CommandRow* command = commandRow(inv.command);
    if (!command) {
        std::vector<std::string> words;
        for (const CommandRow& row : commandTable())
            words.emplace_back(row.word);
        return usage("no command given (" + commaList(words) + "); see --help");
    }
    // A command that needs no station skips the connection rules and goes straight to its own
    // check.
    if (!command->station) return command->check ? command->check(inv) : std::nullopt;
    const Connection& c = inv.connection;
    // Hosts files count as TCP by being named; they are not read here.
    const bool tcp = !c.tcp.empty() || !c.hostsFiles.empty();
    if (!tcp && !c.serial) {
        return usage("no station given: --tcp HOST[:PORT], --hosts FILE or --serial DEVICE");
    }
    if (tcp && c.serial) return usage("--serial does not go with --tcp or --hosts");
    if (c.fleet() && !command->fleet) {
        std::vector<std::string> several;
        for (const CommandRow& row : commandTable()) {
            if (row.fleet) several.emplace_back(row.word);
        }
        return usage(std::string(command->word) + " takes one station; only " + andList(several) +
                     " take several");
    }
    // Several units are accepted on a serial line, while a TCP station names its own after the
    // '/'.
    if (c.units.size() > 1 && !c.serial) {
        return usage(
            "--unit goes once with --tcp and --hosts; name a station behind a gateway "
            "as HOST[:PORT]/UNIT");
    }
    // Runs last, so for a command that needs a station its check can count on there being one, and
    // not TCP and serial together.
    return command->check ? command->check(inv) : std::nullopt;
}

}  // namespace nivo::cli
