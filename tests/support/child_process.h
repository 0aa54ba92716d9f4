#pragma once
// A program run by a test (nivo-cli, mosquitto_sub, openssl), with a text on its standard input,
// its standard output and error read as they come, every wait with a deadline. The destructor
// kills it if it still runs, so a failed test leaves no process behind. The system's side is
// child_process_posix.cpp (fork, pipes, poll) or child_process_win32.cpp (CreateProcessW,
// anonymous pipes read by a thread each).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nivo::test {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline after(std::chrono::milliseconds d) {
    return std::chrono::steady_clock::now() + d;
}

class ChildProcess {
public:
    // `environment`: NAME=VALUE entries that go before the test's own. With `keepInputOpen` the
    // standard input stays open after `input` (as a terminal's does) until answer() or the end.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {}, const std::string& input = {},
                 bool keepInputOpen = false);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // POSIX: the signal `number`. Windows: SIGINT is Ctrl+Break to the program's own console
    // process group; any other number ends it as a service manager would.
    void signal(int number) const;

    // Whether `number` is still pending for the program (sent, not yet taken); nullopt once the
    // program is gone, and where the system does not tell (Windows).
    [[nodiscard]] std::optional<bool> signalPending(int number) const;

    // Types `text` on the held standard input and closes it. The program may have left: a write
    // to its closed input must not end the test.
    void answer(const std::string& text);

    // The next whole line of standard output, or nullopt at the deadline or the output's end.
    std::optional<std::string> nextLine(Deadline deadline) {
        while (true) {
            const size_t newline = out.find('\n', taken_);
            if (newline != std::string::npos) {
                std::string line = out.substr(taken_, newline - taken_);
                taken_ = newline + 1;
                return line;
            }
            if (!pump(deadline)) return std::nullopt;
        }
    }
    // True once standard error holds `text`.
    bool waitForError(const std::string& text, Deadline deadline) {
        while (err.find(text) == std::string::npos) {
            if (!pump(deadline)) return false;
        }
        return true;
    }
    // The exit status once it ended (-1: killed by a signal), nullopt at the deadline.
    std::optional<int> wait(Deadline deadline);

    std::string out;
    std::string err;

private:
    struct System;
    // One wait for more output on either stream; false at the deadline or once both ended.
    bool pump(Deadline deadline);

    std::unique_ptr<System> system_;
    size_t taken_ = 0;
};

}  // namespace nivo::test
