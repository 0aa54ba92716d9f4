#pragma once
// The command line of nivo-station-sim: parsing and checking the switches, and the help text.
// Pure, so that the rules are tested without starting the program.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "sim/types.h"
#include "sim/wire/serial_line.h"

namespace nivo::sim {

struct TcpEndpoint {
    std::string host;
    uint16_t port = 0;
};

struct CliOptions {
    bool help = false;
    std::optional<TcpEndpoint> tcp;
    bool pty = false;
    std::optional<std::string> rtuPath;
    LineSettings line;       // with --rtu: the device's settings
    bool baudGiven = false;  // with --pty: answer only at line.baud
    StationConfig station;
    std::optional<std::string> logPath;
    std::chrono::milliseconds silentFor{0};
    std::chrono::milliseconds replyDelay{0};
    std::chrono::milliseconds lateBy{0};  // 0: no late answers
    int lateEvery = 1;
    double faultRate = 0;
    uint32_t seed = 1;
};

struct CliError {
    std::string message;
};

// `args` without the program name.
[[nodiscard]] std::variant<CliOptions, CliError> parseCli(std::span<const std::string_view> args);

[[nodiscard]] std::string cliUsage();

// "HOST:PORT" as printed for people and scripts; IPv6 literals in brackets.
[[nodiscard]] std::string formatEndpoint(const std::string& host, uint16_t port);

}  // namespace nivo::sim
