#pragma once
// nivo-cli as a child process: arguments, a text on its standard input, and its standard output
// and error on pipes, read as they come.
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace nivo::test {

// Whether a test can press Ctrl+C for the program. Not on Windows: a console's Ctrl+C reaches
// only the programs of the sender's console, and a test under ctest has none to share. There
// the windows stage sends nivo-cli.exe under Wine a SIGINT, which Wine passes on as Ctrl+C.
// And whether the Linux tools some tests check the program with (a shell's ulimit and
// /dev/full, python3's csv module, readelf) are there to run.
#if defined(_WIN32)
inline constexpr bool kCanPressCtrlC = false;
inline constexpr bool kLinuxTools = false;
#else
inline constexpr bool kCanPressCtrlC = true;
inline constexpr bool kLinuxTools = true;
#endif
inline constexpr const char* kNoCtrlC = "no Ctrl+C a test can send on this system";
inline constexpr const char* kNoLinuxTools = "checked with Linux tools, which a Windows test lacks";

// Only a guard against a hang; every run here ends in seconds.
inline constexpr std::chrono::milliseconds kCliHangGuard{120000};

struct CliEnd {
    int status = -1;  // the exit status; -1 when it died of a signal or hung
    std::string out;
    std::string err;
};

class CliProcess {
public:
    // `program`: nivo-cli unless another program is named. With `keepInputOpen` the standard
    // input stays open after `input` (as a terminal's does) until answer() or the end.
    explicit CliProcess(const std::vector<std::string>& args, const std::string& input = {},
                        const std::string& program = NIVO_CLI_PROGRAM, bool keepInputOpen = false)
        : child_(program, args, {}, input, keepInputOpen) {}

    // Ctrl+C.
    void interrupt() { child_.signal(SIGINT); }
    // Any other signal: SIGTERM, as a service manager stops a program.
    void signal(int number) { child_.signal(number); }

    // Ctrl+C, returning once the program has taken the signal (it is no longer pending), so that
    // what the test does next comes after the program saw the Ctrl+C; false when the program
    // ended or never took it.
    bool interruptAndWaitTaken() {
        constexpr std::chrono::milliseconds kPoll{1};
        interrupt();
        const Deadline end = after(kCliHangGuard);
        while (std::chrono::steady_clock::now() < end) {
            const std::optional<bool> pending = child_.signalPending(SIGINT);
            if (!pending) return false;  // the program is gone
            if (!*pending) return true;
            std::this_thread::sleep_for(kPoll);
        }
        return false;
    }

    // Types `text` on the held standard input and closes it.
    void answer(const std::string& text) { child_.answer(text); }

    // Waits until standard error holds `text`; false when the program ended first.
    bool waitForError(const std::string& text) {
        return child_.waitForError(text, after(kCliHangGuard));
    }
    [[nodiscard]] const std::string& err() const { return child_.err; }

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
