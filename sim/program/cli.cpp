/*
 * Turns the command line into a CliOptions or a CliError with a message to print, and builds the
 * help text. parseCli() walks the arguments from left to right, looks each name up in kSwitches
 * and lets that entry check the value and store it in the options. Rules that concern several
 * switches wait until all arguments are read, so they hold in whatever order the switches come.
 * The first error ends the parsing, and a switch given twice with valid values keeps the later
 * one.
 */
#include "sim/program/cli.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "modbus/frame_codec.h"
#include "modbus/transport/serial_line.h"
#include "sim/program/platform.h"

namespace nivo::sim {
namespace {

constexpr int64_t kMaxWord = std::numeric_limits<uint16_t>::max();
constexpr int64_t kMaxPort = std::numeric_limits<uint16_t>::max();
constexpr double kMaxSeconds = 24 * 3600.0;  // longer than any test or session needs
// The same 24 hours as kMaxSeconds, here 86400000 ms. The error text in milliseconds() spells the
// number out, so the two change together.
constexpr int64_t kMaxDelayMs = 24 * 3600 * 1000LL;
constexpr int kBaudMin = 50;
constexpr int kBaudMax = 4000000;
constexpr int64_t kMaxLateEvery = 1000;
// Where the help's descriptions begin, after "  --switch VALUE".
constexpr size_t kHelpColumn = 23;

// from_chars accepts neither leading blanks nor a '+', and the check of the end refuses trailing
// text. So "12x", " 12", "+12" and an empty string all give nullopt, as does a number that doesn't
// fit in 64 bits.
std::optional<int64_t> wholeNumber(std::string_view s) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> decimalNumber(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan". A NaN would pass the callers' range checks, because
    // both *v < 0 and *v > max are false for it, so it has to be refused here.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

CliError badValue(std::string_view option, std::string_view expected, std::string_view got) {
    return {std::string(option) + ": expected " + std::string(expected) + ", got '" +
            std::string(got) + "'"};
}

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:502" gives host "::1"
// and port 502, with the brackets dropped. An empty host is refused, while port 0 is accepted and
// stands for a free port.
std::optional<TcpEndpoint> endpoint(std::string_view s) {
    const size_t colon = s.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = s.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const auto port = wholeNumber(s.substr(colon + 1));
    if (host.empty() || !port || *port < 0 || *port > kMaxPort) return std::nullopt;
    return TcpEndpoint{std::string(host), static_cast<uint16_t>(*port)};
}

// What the switches collect beyond the options themselves, for the checks that span several.
struct Given {
    bool fw = false;
    bool oldFw = false;
    bool parity = false;
    bool frame = false;
    // Recorded because "--late-every 1" leaves the option at its default, so the value alone
    // couldn't show that the switch was used.
    bool lateEvery = false;
};

// A frame as the station's settings name it ("8-N-1", "8-E-1"): the line's parity letter, the
// station's frame register.
void setFrame(CliOptions& o, std::string_view frame) {
    o.line.parity = station::parityLetter(frame);
    o.station.frame = std::string(frame);
}

using Result = std::optional<CliError>;

// A whole number from lo to hi, or the error naming what was expected.
Result integer(std::string_view name, std::string_view text, int64_t lo, int64_t hi,
               std::string_view expected, int64_t& out) {
    const auto v = wholeNumber(text);
    if (!v || *v < lo || *v > hi) return badValue(name, expected, text);
    // Reached only with a value in range; on an error, out keeps what it held before.
    out = *v;
    return std::nullopt;
}

Result milliseconds(std::string_view name, std::string_view text, std::chrono::milliseconds& out) {
    int64_t n = 0;
    if (auto e = integer(name, text, 0, kMaxDelayMs, "milliseconds from 0 to 86400000", n)) {
        return e;
    }
    out = std::chrono::milliseconds(n);
    return std::nullopt;
}

Result seconds(std::string_view name, std::string_view text, std::chrono::milliseconds& out) {
    const auto v = decimalNumber(text);
    if (!v || *v < 0 || *v > kMaxSeconds) return badValue(name, "seconds from 0 to 86400", text);
    // Rounds to the nearest millisecond: "0.25" becomes 250 and "0.0004" becomes 0.
    out = std::chrono::milliseconds(std::llround(*v * 1000));
    return std::nullopt;
}

// One switch as it is met: its name, its value (empty for a switch without one) and where it
// goes.
struct Arg {
    // Meant to live for one apply() call: the views point into the caller's arguments and the
    // references at parseCli()'s locals. An entry that keeps text therefore copies it into a
    // std::string.
    std::string_view name;
    std::string_view value;
    CliOptions& o;
    Given& given;
};

// One switch: whether it takes a value, and what it does with it.
struct Switch {
    std::string_view name;
    bool takesValue;
    // A plain function pointer, so the lambdas in the table can't capture anything and get all
    // they work on through Arg. nullopt means the switch was accepted.
    Result (*apply)(const Arg& a);
};

// An entry added here is parsed without further changes, but cliUsage() has its own text and must
// be extended separately.
constexpr Switch kSwitches[] = {
    {"--help", false,
     [](const Arg& a) -> Result {
         a.o.help = true;
         return std::nullopt;
     }},
    {"-h", false,
     [](const Arg& a) -> Result {
         a.o.help = true;
         return std::nullopt;
     }},
    {"--tcp", true,
     [](const Arg& a) -> Result {
         a.o.tcp = endpoint(a.value);
         if (!a.o.tcp) return badValue(a.name, "HOST:PORT with a port from 0 to 65535", a.value);
         return std::nullopt;
     }},
    {"--pty", false,
     [](const Arg& a) -> Result {
         a.o.pty = true;
         return std::nullopt;
     }},
    {"--rtu", true,
     [](const Arg& a) -> Result {
         if (!modbus::isSerialPortName(a.value)) {
             return badValue(a.name, modbus::serialPortNameRule(), a.value);
         }
         a.o.rtuPath = std::string(a.value);
         return std::nullopt;
     }},
    {"--baud", true,
     [](const Arg& a) -> Result {
         int64_t n = 0;
         if (auto e =
                 integer(a.name, a.value, kBaudMin, kBaudMax, "a baud rate such as 19200", n)) {
             return e;
         }
         // The rate goes to the line, which configures a real device, and to the station, which
         // reports it in a register. baudGiven tells an explicit 19200 from the default, because
         // main() passes a rate to openPty() only when one was given.
         a.o.line.baud = static_cast<int>(n);
         a.o.station.baud = static_cast<int>(n);
         a.o.baudGiven = true;
         return std::nullopt;
     }},
    {"--parity", true,
     [](const Arg& a) -> Result {
         if (a.value != "N" && a.value != "E") return badValue(a.name, "N or E", a.value);
         // "--parity E" and "--frame 8-E-1" store the same settings. The flags stay separate
         // because --parity insists on --rtu, while --frame also goes with --pty.
         setFrame(a.o, a.value == "N" ? station::kFrame8N1 : station::kFrame8E1);
         a.given.parity = true;
         return std::nullopt;
     }},
    {"--frame", true,
     [](const Arg& a) -> Result {
         if (a.value != station::kFrame8N1 && a.value != station::kFrame8E1) {
             return badValue(a.name, "8-N-1 or 8-E-1", a.value);
         }
         setFrame(a.o, a.value);
         a.given.frame = true;
         return std::nullopt;
     }},
    {"--unit", true,
     [](const Arg& a) -> Result {
         int64_t n = 0;
         if (auto e = integer(a.name, a.value, modbus::kMinUnitId, modbus::kMaxUnitId,
                              "a unit id from 1 to 255", n)) {
             return e;
         }
         a.o.station.unit = static_cast<int>(n);
         return std::nullopt;
     }},
    {"--fw", true,
     [](const Arg& a) -> Result {
         int64_t n = 0;
         if (auto e = integer(a.name, a.value, 0, kMaxWord, "a version from 0 to 65535", n)) {
             return e;
         }
         a.o.station.firmware = static_cast<uint16_t>(n);
         a.given.fw = true;
         return std::nullopt;
     }},
    {"--old-fw", false,
     [](const Arg& a) -> Result {
         // An empty firmware stands for the old kind, which has no version to read. Without the
         // two flags the later of --fw and --old-fw would silently win; checkTogether() refuses
         // the pair instead.
         a.o.station.firmware.reset();
         a.given.oldFw = true;
         return std::nullopt;
     }},
    {"--autonorm-code", true,
     [](const Arg& a) -> Result {
         int64_t n = 0;
         if (auto e = integer(a.name, a.value, 0, kMaxWord, "a result code from 0 to 65535", n)) {
             return e;
         }
         a.o.station.autoNormCode = static_cast<uint16_t>(n);
         return std::nullopt;
     }},
    {"--autonorm-delay", true,
     [](const Arg& a) -> Result { return seconds(a.name, a.value, a.o.station.autoNormDelay); }},
    {"--silent-for", true,
     [](const Arg& a) -> Result { return seconds(a.name, a.value, a.o.silentFor); }},
    {"--reply-delay", true,
     [](const Arg& a) -> Result { return milliseconds(a.name, a.value, a.o.replyDelay); }},
    {"--late", true,
     [](const Arg& a) -> Result { return milliseconds(a.name, a.value, a.o.lateBy); }},
    {"--late-every", true,
     [](const Arg& a) -> Result {
         // Counting starts at 1, which makes every answer late; 0 would name no answer at all.
         int64_t n = 0;
         if (auto e =
                 integer(a.name, a.value, 1, kMaxLateEvery, "a whole number from 1 to 1000", n))
             return e;
         a.o.lateEvery = static_cast<int>(n);
         a.given.lateEvery = true;
         return std::nullopt;
     }},
    {"--fault-rate", true,
     [](const Arg& a) -> Result {
         const auto p = decimalNumber(a.value);
         if (!p || *p < 0 || *p > 1) return badValue(a.name, "a probability from 0 to 1", a.value);
         a.o.faultRate = *p;
         return std::nullopt;
     }},
    {"--seed", true,
     [](const Arg& a) -> Result {
         int64_t n = 0;
         if (auto e = integer(a.name, a.value, 0, std::numeric_limits<uint32_t>::max(),
                              "a whole number from 0 to 4294967295", n)) {
             return e;
         }
         // The range checked above is exactly that of uint32_t, so the cast loses nothing and
         // different numbers stay different seeds.
         a.o.seed = static_cast<uint32_t>(n);
         return std::nullopt;
     }},
    {"--log", true,
     [](const Arg& a) -> Result {
         // Catches "--log=", where a value is present but empty and so passes the test for a
         // missing one.
         if (a.value.empty()) return badValue(a.name, "a file name or -", a.value);
         a.o.logPath = std::string(a.value);
         return std::nullopt;
     }},
    {"--sequence", false,
     [](const Arg& a) -> Result {
         a.o.station.sequenceMode = true;
         return std::nullopt;
     }},
};

// Matches whole names only, so an abbreviation such as "--sil" is not found. The pointer leads
// into the static table and stays valid.
const Switch* switchNamed(std::string_view name) {
    for (const Switch& s : kSwitches) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// The checks that span several switches, once all are read.
Result checkTogether(const CliOptions& o, const Given& given) {
    if (given.fw && given.oldFw) return CliError{"--fw and --old-fw exclude each other"};
    if (o.pty && o.rtuPath) return CliError{"--pty and --rtu exclude each other"};
    // A pty carries no parity, so "--pty --parity N" ends here, while "--pty --frame 8-N-1" passes
    // because the frame still shows in the station's register.
    if (given.parity && !o.rtuPath)
        return CliError{"--parity sets a serial device and needs --rtu"};
    if (given.parity && given.frame) return CliError{"--parity and --frame exclude each other"};
    // Either serial transport will do; "--tcp localhost:0 --baud 9600" is refused, as no line
    // would use the rate.
    if ((o.baudGiven || given.frame) && !o.pty && !o.rtuPath) {
        return CliError{"--baud and --frame set the serial line and need --pty or --rtu"};
    }
    // Looks at the delay and not at whether --late was given, so "--late 0 --late-every 3" is
    // refused too.
    if (given.lateEvery && o.lateBy.count() == 0) {
        return CliError{"--late-every says which answers come late and needs --late"};
    }
    // Comes last so that a more telling message wins: "--baud 9600" alone is told which switches
    // it needs, not that there is nothing to serve.
    if (!o.tcp && !o.pty && !o.rtuPath) {
        return CliError{"nothing to serve: give --tcp, --pty or --rtu"};
    }
    return std::nullopt;
}

}  // namespace

// "--name value" and "--name=value" are both accepted.
std::variant<CliOptions, CliError> parseCli(std::span<const std::string_view> args) {
    CliOptions o;
    Given given;
    // The loop header doesn't advance; the body takes one argument, or two when the value stands
    // on its own.
    for (size_t at = 0; at < args.size();) {
        std::string_view arg = args[at++];
        std::optional<std::string_view> inlineValue;
        // Splits at the first '=', so "--log=a=b" gives the value "a=b". Arguments without a
        // leading "--" stay whole, which makes "-h=1" an unknown option.
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const Switch* s = switchNamed(arg);
        if (s == nullptr) {
            if (!arg.starts_with("-")) {
                return CliError{"unexpected argument '" + std::string(arg) + "'"};
            }
            return CliError{"unknown option '" + std::string(arg) + "'"};
        }
        std::string_view value;
        if (s->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (at < args.size()) {
                // The next argument is taken whatever it looks like. That lets "--log -" work and
                // brings "--unit -5" to the range check, but it also means "--log --pty" names a
                // file "--pty".
                value = args[at++];
            } else {
                return CliError{std::string(arg) + " needs a value"};
            }
        } else if (inlineValue) {
            return CliError{std::string(arg) + " takes no value"};
        }
        if (auto e = s->apply(Arg{arg, value, o, given})) return *e;
    }
    // Help skips the joint checks, or "--help" alone would be refused for serving nothing. A bad
    // value or unknown option is still an error, even after --help.
    if (o.help) return o;
    if (auto e = checkTogether(o, given)) return *e;
    return o;
}

// A colon in the host marks an IPv6 literal: "::1" with port 502 gives "[::1]:502", which
// endpoint() splits back into the same two parts.
std::string formatEndpoint(const std::string& host, uint16_t port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string cliUsage() {
    const PlatformWords& words = platformWords();
    // The switch's name padded to where the descriptions begin.
    std::string rtuSwitch(words.rtuSwitch);
    // Pads "--rtu PATH" from 10 to 23 characters; with the two blanks put before it, its
    // description starts after 25 characters like the others. resize() also cuts, so a platform's
    // switch text must stay shorter than the column.
    rtuSwitch.resize(kHelpColumn, ' ');
    // The defaults and ranges in this text are written out by hand, so changing one in CliOptions,
    // StationConfig or a check means changing it here as well.
    return R"(Usage: nivo-station-sim [OPTIONS]

A simulated soiling-measurement station: Modbus TCP and/or Modbus RTU, with the station's
holding registers and commands. Serves until )" +
           std::string(words.stopRequests) + R"(.
At least one of --tcp, --pty or --rtu is needed.

Where to serve:
  --tcp HOST:PORT        Modbus TCP on HOST:PORT (IPv6 as [::1]:PORT). Port 0 takes a free
                         port. Prints "tcp HOST:PORT" with the real port on standard output.
  --pty                  )" +
           std::string(words.ptyHelp) + "\n  " + rtuSwitch + std::string(words.rtuHelp) + R"(
  --baud N               The station's baud rate (default 19200; 14400 works too). With --rtu
                         the device is set to it; with --pty the station answers only while
                         the client has set the pty to it (a pty keeps the speed its client
                         sets). Register 41 reads it.
  --frame F              The station's frame, 8-N-1 or 8-E-1 (default 8-E-1). With --rtu the
                         device is set to it; a pty carries no parity, so with --pty only
                         register 42 shows it.
  --parity N|E           With --rtu: no parity or even parity (default E), as --frame 8-N-1
                         or 8-E-1.

The station:
  --unit N               Answer unit id N, 1..255 (default 42); other ids are ignored.
  --fw N                 Firmware version in register 51 (default 40).
  --old-fw               Old firmware: reading register 51 gives exception 2.
  --autonorm-code N      Result code register 46 gives after an auto-normalization
                         (default 1, success).
  --autonorm-delay S     Seconds an auto-normalization takes; until then register 46 answers
                         exception 6, busy (default 0).
  --sequence             Register 0 counts the answered reads, so every answer differs.

Faults:
  --silent-for S         Ignore every request for the first S seconds.
  --reply-delay MS       Delay every answer by MS milliseconds.
  --late MS              Send every answer (see --late-every) MS milliseconds late, after the
                         client has given up on it: with --sequence, an answer shown for a
                         later request is told by its register 0.
  --late-every N         With --late: only every Nth answer comes late, the others on time
                         (default 1).
  --fault-rate P         Give each request a random fault with probability P, 0..1 (silence,
                         exception, garbage, truncated or late answer, wrong ids, ...).
  --seed N               Seed of the random faults, for reproducible runs (default 1).

Output:
  --log FILE             Append one JSON object per received request to FILE ("-": standard
                         output): time (s since start), transport, unit, function, address,
                         count, words, outcome (answered, ignored, exception).
  -h, --help             Show this help and exit.

Exit status: 0 after )" +
           std::string(words.stopRequests) + R"(, 1 when a port or file can't be opened, 2 for bad
arguments.
)";
}

}  // namespace nivo::sim
