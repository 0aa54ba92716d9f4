#pragma once
// nivo-cli as a child process: arguments, a text on its standard input, and its standard output
// and error on pipes, read as they come.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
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
    // `program`: nivo-cli unless another program is named.
    explicit CliProcess(const std::vector<std::string>& args, const std::string& input = {},
                        const std::string& program = NIVO_CLI_PROGRAM) {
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
        ::close(in[1]);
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
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // Ctrl+C.
    void interrupt() { ::kill(pid_, SIGINT); }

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
