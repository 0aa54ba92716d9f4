// nivo-station-sim: the simulated station for people. See --help.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/program/cli.h"
#include "sim/program/platform.h"
#include "sim/station.h"
#include "sim/wire/serial_line.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kProgram = "nivo-station-sim";

// Hands the code back so that main() can report and leave in one statement.
int fail(const std::string& message, int code) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    if (code == kExitUsage) std::fprintf(stderr, "Try '%s --help'.\n", kProgram);
    return code;
}

void announce(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Standard output is usually fully buffered when it goes to a pipe or file; without the flush,
    // a script waiting for the port or path could wait as long as the station serves.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nivo::sim;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = parseCli(args);
    if (const auto* error = std::get_if<CliError>(&parsed)) {
        return fail(error->message, kExitUsage);
    }
    const CliOptions& o = std::get<CliOptions>(parsed);
    if (o.help) {
        std::fputs(cliUsage().c_str(), stdout);
        return 0;
    }
    if (o.pty) {
        // Asked before anything is opened, and counted as a usage error (2), unlike a pty that
        // fails to open later (1).
        if (const auto why = pseudoTerminalRefusal()) return fail("--pty: " + *why, kExitUsage);
    }

    catchStopRequests();
    Station station(o.station);
    if (o.logPath && !station.setLogFile(*o.logPath)) {
        return fail("cannot open log file '" + *o.logPath + "'", kExitFailure);
    }
    // The delays and faults are set before any transport opens, so the very first request already
    // meets them.
    station.setSilentFor(o.silentFor);
    station.setReplyDelay(o.replyDelay);
    station.answerLate(o.lateBy, o.lateEvery);
    station.setFaultRate(o.faultRate, o.seed);

    if (o.tcp) {
        const uint16_t port = station.listenTcp(o.tcp->host, o.tcp->port);
        // 0 means failure. The port announced below is the returned one, because the requested
        // port may be 0 for a free one.
        if (port == 0) {
            return fail("cannot listen on " + formatEndpoint(o.tcp->host, o.tcp->port),
                        kExitFailure);
        }
        announce("tcp " + formatEndpoint(o.tcp->host, port));
    }
    if (o.pty) {
        // Without --baud no rate is passed, so the client's speed is not held to the default.
        const std::string path =
            station.openPty(o.baudGiven ? std::optional(o.line.baud) : std::nullopt);
        if (path.empty()) return fail("cannot create a pseudo-terminal", kExitFailure);
        announce("rtu " + path);
    }
    if (o.rtuPath) {
        std::string why;
        if (!station.openRtu(*o.rtuPath, o.line, &why)) {
            // "cannot open /dev/ttyUSB0: port is in use"
            return fail(why, kExitFailure);
        }
        announce("rtu " + *o.rtuPath);
    }

    // The station serves while main() blocks here, and is destroyed when main() returns.
    waitForStopRequest();
    return 0;
}
