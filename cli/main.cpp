// nivo-cli: the station's commands from a shell. Links the station core only.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <variant>

#include "cli/command_table.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/local_time.h"
#include "cli/open_files.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/system_text.h"

namespace {

using namespace nivo::cli;

constexpr size_t kReadChunk = 4096;

// The whole of a file, or the errno that stopped its reading: a folder opens but can't be read.
std::variant<std::string, int> readTextFile(const std::string& path) {
    std::FILE* file = openForReading(path);
    if (file == nullptr) return errno;
    std::string text;
    std::array<char, kReadChunk> chunk{};
    errno = 0;
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        text.append(chunk.data(), n);
    const int error = std::ferror(file) == 0 ? 0 : errno != 0 ? errno : EIO;
    std::fclose(file);
    if (error != 0) return error;
    return text;
}

// The hosts of every --hosts file, after the --tcp hosts; false with a message when one fails.
bool loadHosts(Invocation& inv, Output& out) {
    for (const std::string& path : inv.connection.hostsFiles) {
        const auto text = readTextFile(path);
        if (const auto* error = std::get_if<int>(&text)) {
            out.message("cannot read hosts file " + path + ": " + std::strerror(*error));
            return false;
        }
        auto hosts = parseHostsText(std::get<std::string>(text));
        if (const auto* err = std::get_if<UsageError>(&hosts)) {
            out.message(path + ": " + err->message);
            return false;
        }
        for (TcpTarget& t : std::get<std::vector<TcpTarget>>(hosts))
            inv.connection.tcp.push_back(std::move(t));
    }
    return true;
}

ExitStatus run(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const CommandRow* command = commandRow(inv.command);
    return command ? command->run(inv, out, interrupt) : ExitStatus::Usage;  // None: refused
}

}  // namespace

// The status to end with: lost output overrides what the work reported, since a script reading
// it never saw the results; its reason goes to standard error where that still works.
int finish(ExitStatus status, Output& out) {
    const auto lost = out.lostOutput();
    if (!lost) return code(status);
    (void)out.message(Output::lostText(*lost));
    return code(ExitStatus::OutputLost);
}

int main(int argc, char** argv) {
    // First, before any thread: SIGINT and SIGTERM go to the interrupt's own waiting thread.
    const Interrupt interrupt;
    settleLocalTimeZone();
    // A fleet holds a socket per station read at once: take all the descriptors we may.
    (void)raiseOpenFileLimit();
    const Utf8Console console;
    Output out(stdout, stderr);
    std::vector<std::string> args = commandArguments(argc, argv);
    auto parsed = parseArguments(args);
    if (const auto* err = std::get_if<UsageError>(&parsed)) {
        out.message(err->message);
        return finish(ExitStatus::Usage, out);
    }
    Invocation& inv = std::get<Invocation>(parsed);
    if (inv.help) {
        out.data(helpText(inv.command));
        return finish(ExitStatus::Success, out);
    }
    if (!loadHosts(inv, out)) return finish(ExitStatus::Usage, out);
    if (const auto err = checkInvocation(inv)) {
        out.message(err->message);
        return finish(ExitStatus::Usage, out);
    }
    ExitStatus status = run(inv, out, interrupt);
    // A command that ended on a stop request says which signal asked for it.
    if (status == ExitStatus::Interrupted) status = interrupt.stoppedStatus();
    return finish(status, out);
}
