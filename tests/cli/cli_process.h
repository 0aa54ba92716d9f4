#pragma once
// nivo-cli as a child process: arguments, a text on its standard input, and its standard output
// and error on pipes, read as they come.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
    // `program`: nivo-cli unless another program is named. With `keepInputOpen` the standard
    // input stays open after `input` (as a terminal's does) until answer() or the end.
    explicit CliProcess(const std::vector<std::string>& args, const std::string& input = {},
                        const std::string& program = NIVO_CLI_PROGRAM, bool keepInputOpen = false) {
        int in[2];
        int out[2];
        int err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
        if (keepInputOpen) {
            in_ = in[1];
        } else {
            ::close(in[1]);
        }
        out_ = out[0];
        err_ = err[0];
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // Ctrl+C.
    void interrupt() { ::kill(pid_, SIGINT); }

    // Ctrl+C, returning once the program has taken the signal (it is no longer pending), so
    // that what the test does next comes after the program saw the Ctrl+C; false when the
    // program ended or never took it.
    bool interruptAndWaitTaken() {
        interrupt();
        const auto end = std::chrono::steady_clock::now() + kCliHangGuard;
        const std::string status = "/proc/" + std::to_string(pid_) + "/status";
        constexpr unsigned long long kSigintBit = 1ULL << (SIGINT - 1);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(status);
            std::string line;
            bool pending = false;
            bool seen = false;
            while (std::getline(in, line)) {
                if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
                seen = true;
                pending = pending || (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) &
                                      kSigintBit) != 0;
            }
            if (!seen) return false;  // the program is gone
            if (!pending) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Types `text` on the held standard input and closes it.
    void answer(const std::string& text) {
        if (in_ < 0) return;
        // The program may have left: a write to its closed input must not end the test.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction old {};
        ::sigaction(SIGPIPE, &ignore, &old);
        (void)!::write(in_, text.data(), text.size());
        ::sigaction(SIGPIPE, &old, nullptr);
        ::close(in_);
        in_ = -1;
    }

    // Waits until standard error holds `text`; false when the program ended first.
    bool waitForError(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kCliHangGuard;
        while (err.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end || !pump()) return false;
        }
        return true;
    }

    // The next whole line on standard output while the program runs ("" when it ended first).
    std::string nextOutputLine() {
        const auto end = std::chrono::steady_clock::now() + kCliHangGuard;
        while (std::chrono::steady_clock::now() < end) {
            const size_t newline = out.find('\n', taken_);
            if (newline != std::string::npos) {
                std::string line = out.substr(taken_, newline - taken_);
                taken_ = newline + 1;
                return line;
            }
            if (!pump()) break;
        }
        return {};
    }

    // Reads both pipes to their end and waits for the exit.
    CliEnd finish() {
        if (in_ >= 0) {
            ::close(in_);
            in_ = -1;
        }
        const auto end = std::chrono::steady_clock::now() + kCliHangGuard;
        while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < end) {
            if (!pump()) break;
        }
        CliEnd result;
        if (out_ >= 0 || err_ >= 0) return result;  // hung
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        }
        result.out = out;
        result.err = err;
        return result;
    }

    std::string out;  // all standard output so far
    std::string err;

private:
    // One wait for either pipe; false once both have ended.
    bool pump() {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(kCliHangGuard.count())) <= 0) return false;
        readInto(fds[0], out_, out);
        readInto(fds[1], err_, err);
        return out_ >= 0 || err_ >= 0;
    }
    static void readInto(const pollfd& p, int& fd, std::string& text) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            return;
        }
        ::close(fd);
        fd = -1;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int in_ = -1;  // held standard input, or -1
    int out_ = -1;
    int err_ = -1;
    size_t taken_ = 0;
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
