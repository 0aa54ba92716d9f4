// nivo-cli: the station's commands from a shell. Links the station core only.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/commands/discover_command.h"
#include "cli/commands/read_command.h"
#include "cli/commands/report_command.h"
#include "cli/commands/station_command.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/mqtt/gateway_command.h"
#include "cli/options.h"
#include "cli/output.h"

namespace {

using namespace nivo::cli;

// The hosts of every --hosts file, after the --tcp hosts; false with a message when one fails.
bool loadHosts(Invocation& inv, Output& out) {
    for (const std::string& path : inv.hostsFiles) {
        std::ifstream file(path);
        if (!file) {
            out.message("cannot read hosts file " + path);
            return false;
        }
        std::stringstream text;
        text << file.rdbuf();
        auto hosts = parseHostsText(text.str());
        if (const auto* err = std::get_if<UsageError>(&hosts)) {
            out.message(path + ": " + err->message);
            return false;
        }
        for (TcpTarget& t : std::get<std::vector<TcpTarget>>(hosts))
            inv.tcp.push_back(std::move(t));
    }
    return true;
}

ExitStatus run(Invocation& inv, Output& out, const Interrupt& interrupt) {
    switch (inv.command) {
        case CommandKind::Read:
            return inv.mqtt ? mqtt::runGateway(inv, out, interrupt) : runRead(inv, out, interrupt);
        case CommandKind::Fw:
            return runFirmware(inv, out, interrupt);
        case CommandKind::Scan:
            return runScan(inv, out, interrupt);
        case CommandKind::Discover:
            return runDiscover(inv, out, interrupt);
        case CommandKind::Mode:
        case CommandKind::NightSleep:
        case CommandKind::AutoNormalize:
        case CommandKind::Norm:
        case CommandKind::Config:
            return runStationCommand(inv, out, interrupt, std::cin);
        case CommandKind::Report:
            return runReport(inv, out, interrupt);
        case CommandKind::None:
            break;  // refused by checkInvocation
    }
    return ExitStatus::Usage;
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any thread: SIGINT goes to the interrupt's own waiting thread.
    const Interrupt interrupt;
    Output out(stdout, stderr);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseArguments(args);
    if (const auto* err = std::get_if<UsageError>(&parsed)) {
        out.message(err->message);
        return code(ExitStatus::Usage);
    }
    Invocation& inv = std::get<Invocation>(parsed);
    if (inv.help) {
        out.data(helpText(inv.command));
        return code(ExitStatus::Success);
    }
    if (!loadHosts(inv, out)) return code(ExitStatus::Usage);
    if (const auto err = checkInvocation(inv)) {
        out.message(err->message);
        return code(ExitStatus::Usage);
    }
    return code(run(inv, out, interrupt));
}
