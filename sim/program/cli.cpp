#include "sim/program/cli.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "modbus/frame_codec.h"

namespace nivo::sim {
namespace {

constexpr int64_t kMaxWord = std::numeric_limits<uint16_t>::max();
constexpr int64_t kMaxPort = std::numeric_limits<uint16_t>::max();
constexpr double kMaxSeconds = 24 * 3600.0;  // longer than any test or session needs
constexpr int64_t kMaxDelayMs = 24 * 3600 * 1000LL;
constexpr int kBaudMin = 50;
constexpr int kBaudMax = 4000000;
constexpr int64_t kMaxLateEvery = 1000;

std::optional<int64_t> wholeNumber(std::string_view s) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> decimalNumber(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

CliError badValue(std::string_view option, std::string_view expected, std::string_view got) {
    return {std::string(option) + ": expected " + std::string(expected) + ", got '" +
            std::string(got) + "'"};
}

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

// Walks the arguments; "--name value" and "--name=value" are both accepted.
class Parser {
public:
    explicit Parser(std::span<const std::string_view> args) : args_(args) {}

    std::variant<CliOptions, CliError> run();

private:
    std::optional<CliError> option(std::string_view name);
    std::optional<std::string_view> value(std::string_view name);
    std::optional<CliError> integer(std::string_view name, int64_t lo, int64_t hi,
                                    std::string_view expected, int64_t& out);
    std::optional<CliError> seconds(std::string_view name, std::chrono::milliseconds& out);

    std::span<const std::string_view> args_;
    size_t at_ = 0;
    std::optional<std::string_view> inlineValue_;
    std::optional<CliError> missing_;
    CliOptions o_;
    bool fwGiven_ = false;
    bool oldFwGiven_ = false;
    bool lineGiven_ = false;
    bool lateEveryGiven_ = false;
};

std::optional<std::string_view> Parser::value(std::string_view name) {
    if (inlineValue_) return std::exchange(inlineValue_, std::nullopt);
    if (at_ >= args_.size()) {
        missing_ = CliError{std::string(name) + " needs a value"};
        return std::nullopt;
    }
    return args_[at_++];
}

std::optional<CliError> Parser::integer(std::string_view name, int64_t lo, int64_t hi,
                                        std::string_view expected, int64_t& out) {
    const auto text = value(name);
    if (!text) return missing_;
    const auto v = wholeNumber(*text);
    if (!v || *v < lo || *v > hi) return badValue(name, expected, *text);
    out = *v;
    return std::nullopt;
}

std::optional<CliError> Parser::seconds(std::string_view name, std::chrono::milliseconds& out) {
    const auto text = value(name);
    if (!text) return missing_;
    const auto v = decimalNumber(*text);
    if (!v || *v < 0 || *v > kMaxSeconds) {
        return badValue(name, "seconds from 0 to 86400", *text);
    }
    out = std::chrono::milliseconds(std::llround(*v * 1000));
    return std::nullopt;
}

std::optional<CliError> Parser::option(std::string_view name) {
    int64_t n = 0;
    if (name == "--help" || name == "-h") {
        o_.help = true;
        return std::nullopt;
    }
    if (name == "--tcp") {
        const auto text = value(name);
        if (!text) return missing_;
        o_.tcp = endpoint(*text);
        if (!o_.tcp) return badValue(name, "HOST:PORT with a port from 0 to 65535", *text);
        return std::nullopt;
    }
    if (name == "--pty") {
        o_.pty = true;
        return std::nullopt;
    }
    if (name == "--rtu") {
        const auto text = value(name);
        if (!text) return missing_;
        if (text->empty()) return badValue(name, "a device path", *text);
        o_.rtuPath = std::string(*text);
        return std::nullopt;
    }
    if (name == "--baud") {
        if (auto e = integer(name, kBaudMin, kBaudMax, "a baud rate such as 19200", n)) return e;
        o_.line.baud = static_cast<int>(n);
        lineGiven_ = true;
        return std::nullopt;
    }
    if (name == "--parity") {
        const auto text = value(name);
        if (!text) return missing_;
        if (*text != "N" && *text != "E") return badValue(name, "N or E", *text);
        o_.line.parity = (*text)[0];
        lineGiven_ = true;
        return std::nullopt;
    }
    if (name == "--unit") {
        if (auto e = integer(name, modbus::kMinUnitId, modbus::kMaxUnitId,
                             "a unit id from 1 to 255", n)) {
            return e;
        }
        o_.station.unit = static_cast<int>(n);
        return std::nullopt;
    }
    if (name == "--fw") {
        if (auto e = integer(name, 0, kMaxWord, "a version from 0 to 65535", n)) return e;
        o_.station.firmware = static_cast<uint16_t>(n);
        fwGiven_ = true;
        return std::nullopt;
    }
    if (name == "--old-fw") {
        o_.station.firmware.reset();
        oldFwGiven_ = true;
        return std::nullopt;
    }
    if (name == "--autonorm-code") {
        if (auto e = integer(name, 0, kMaxWord, "a result code from 0 to 65535", n)) return e;
        o_.station.autoNormCode = static_cast<uint16_t>(n);
        return std::nullopt;
    }
    if (name == "--autonorm-delay") return seconds(name, o_.station.autoNormDelay);
    if (name == "--silent-for") return seconds(name, o_.silentFor);
    if (name == "--reply-delay") {
        if (auto e = integer(name, 0, kMaxDelayMs, "milliseconds from 0 to 86400000", n)) {
            return e;
        }
        o_.replyDelay = std::chrono::milliseconds(n);
        return std::nullopt;
    }
    if (name == "--late") {
        if (auto e = integer(name, 0, kMaxDelayMs, "milliseconds from 0 to 86400000", n)) {
            return e;
        }
        o_.lateBy = std::chrono::milliseconds(n);
        return std::nullopt;
    }
    if (name == "--late-every") {
        if (auto e = integer(name, 1, kMaxLateEvery, "a whole number from 1 to 1000", n)) return e;
        o_.lateEvery = static_cast<int>(n);
        lateEveryGiven_ = true;
        return std::nullopt;
    }
    if (name == "--fault-rate") {
        const auto text = value(name);
        if (!text) return missing_;
        const auto p = decimalNumber(*text);
        if (!p || *p < 0 || *p > 1) return badValue(name, "a probability from 0 to 1", *text);
        o_.faultRate = *p;
        return std::nullopt;
    }
    if (name == "--seed") {
        if (auto e = integer(name, 0, std::numeric_limits<uint32_t>::max(),
                             "a whole number from 0 to 4294967295", n)) {
            return e;
        }
        o_.seed = static_cast<uint32_t>(n);
        return std::nullopt;
    }
    if (name == "--log") {
        const auto text = value(name);
        if (!text) return missing_;
        if (text->empty()) return badValue(name, "a file name or -", *text);
        o_.logPath = std::string(*text);
        return std::nullopt;
    }
    if (name == "--sequence") {
        o_.station.sequenceMode = true;
        return std::nullopt;
    }
    if (!name.starts_with("-")) return CliError{"unexpected argument '" + std::string(name) + "'"};
    return CliError{"unknown option '" + std::string(name) + "'"};
}

std::variant<CliOptions, CliError> Parser::run() {
    while (at_ < args_.size()) {
        std::string_view arg = args_[at_++];
        inlineValue_.reset();
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
            inlineValue_ = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (auto e = option(arg)) return *e;
        if (inlineValue_) return CliError{std::string(arg) + " takes no value"};
    }
    if (o_.help) return o_;
    if (fwGiven_ && oldFwGiven_) return CliError{"--fw and --old-fw exclude each other"};
    if (o_.pty && o_.rtuPath) return CliError{"--pty and --rtu exclude each other"};
    if (lineGiven_ && !o_.rtuPath) {
        return CliError{"--baud and --parity set a serial device and need --rtu"};
    }
    if (lateEveryGiven_ && o_.lateBy.count() == 0) {
        return CliError{"--late-every says which answers come late and needs --late"};
    }
    if (!o_.tcp && !o_.pty && !o_.rtuPath) {
        return CliError{"nothing to serve: give --tcp, --pty or --rtu"};
    }
    return o_;
}

}  // namespace

std::variant<CliOptions, CliError> parseCli(std::span<const std::string_view> args) {
    return Parser(args).run();
}

std::string formatEndpoint(const std::string& host, uint16_t port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string cliUsage() {
    return R"(Usage: nivo-station-sim [OPTIONS]

A simulated soiling-measurement station: Modbus TCP and/or Modbus RTU, with the station's
holding registers and commands. Serves until SIGINT or SIGTERM.
At least one of --tcp, --pty or --rtu is needed.

Where to serve:
  --tcp HOST:PORT        Modbus TCP on HOST:PORT (IPv6 as [::1]:PORT). Port 0 takes a free
                         port. Prints "tcp HOST:PORT" with the real port on standard output.
  --pty                  Modbus RTU on a new pseudo-terminal. Prints "rtu /dev/pts/N"; point
                         the client at that path.
  --rtu PATH             Modbus RTU on an existing serial device. Prints "rtu PATH".
  --baud N               With --rtu: the line's baud rate (default 19200; 14400 works too).
  --parity N|E           With --rtu: no parity or even parity (default E).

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

Exit status: 0 after SIGINT or SIGTERM, 1 when a port or file can't be opened, 2 for bad
arguments.
)";
}

}  // namespace nivo::sim
