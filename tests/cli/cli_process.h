#pragma once
// nivo-cli as a child process: arguments, a text on its standard input, and its standard output
// and error on pipes, read as they come.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace nivo::test {

// Only a guard against a hang; every run here ends in seconds.
inline constexpr std::chrono::milliseconds kCliHangGuard{120000};

struct CliEnd {
    int status = -1;  // the exit status; -1 when it died of a signal or hung
    std::string out;
    std::string err;
};

class CliProcess {
public:
    // `program`: nivo-cli unless another program is named.
    explicit CliProcess(const std::vector<std::string>& args, const std::string& input = {},
                        const std::string& program = NIVO_CLI_PROGRAM)
        : child_(program, args, {}, input) {}

    // Ctrl+C.
    void interrupt() { child_.signal(SIGINT); }

    // The next whole line on standard output while the program runs ("" when it ended first).
    std::string nextOutputLine() { return child_.nextLine(after(kCliHangGuard)).value_or(""); }

    // Reads both pipes to their end and waits for the exit.
    CliEnd finish() {
        const std::optional<int> status = child_.wait(after(kCliHangGuard));
        return {status.value_or(-1), child_.out, child_.err};
    }

private:
    ChildProcess child_;
};

// Runs to the end.
inline CliEnd runCli(const std::vector<std::string>& args, const std::string& input = {}) {
    CliProcess p(args, input);
    return p.finish();
}

// Another program, run to the end the same way.
inline CliEnd runProgram(const std::string& program, const std::vector<std::string>& args) {
    CliProcess p(args, {}, program);
    return p.finish();
}

}  // namespace nivo::test
