#pragma once
// A program run by a test (nivo-cli, mosquitto_sub, openssl), with a text on its standard input,
// its standard output and error read as they come, every wait with a deadline. The destructor
// kills it if it still runs, so a failed test leaves no process behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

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
                 bool keepInputOpen = false) {
        int in[2];
        int out[2];
        int err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        // Built before the fork: the child only duplicates descriptors and executes.
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> rawArgs;
        for (std::string& a : argv)
            rawArgs.push_back(a.data());
        rawArgs.push_back(nullptr);
        std::vector<std::string> env(environment);
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        std::vector<char*> rawEnv;
        for (std::string& e : env)
            rawEnv.push_back(e.data());
        rawEnv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execve(rawArgs[0], rawArgs.data(), rawEnv.data());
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
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    void signal(int number) const { ::kill(pid_, number); }

    // Whether `number` is still pending for the program (sent, not yet taken); nullopt once the
    // program is gone.
    [[nodiscard]] std::optional<bool> signalPending(int number) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        const unsigned long long bit = 1ULL << (number - 1);
        std::string line;
        std::optional<bool> pending;
        while (std::getline(in, line)) {
            if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
            const auto mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
            pending = pending.value_or(false) || (mask & bit) != 0;
        }
        return pending;
    }

    // Types `text` on the held standard input and closes it. The program may have left: a write
    // to its closed input must not end the test.
    void answer(const std::string& text) {
        if (in_ < 0) return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction old {};
        ::sigaction(SIGPIPE, &ignore, &old);
        (void)!::write(in_, text.data(), text.size());
        ::sigaction(SIGPIPE, &old, nullptr);
        ::close(in_);
        in_ = -1;
    }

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
    std::optional<int> wait(Deadline deadline) {
        if (in_ >= 0) {
            ::close(in_);
            in_ = -1;
        }
        while (out_ >= 0 || err_ >= 0) {
            if (!pump(deadline)) break;
        }
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                break;
            }
            ::poll(nullptr, 0, kReapPollMs);
        }
        return status_;
    }

    std::string out;
    std::string err;

private:
    static constexpr int kReapPollMs = 10;

    // One wait for either pipe; false at the deadline or once both have ended.
    bool pump(Deadline deadline) {
        if (out_ < 0 && err_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) return false;
        readInto(fds[0], out_, out);
        readInto(fds[1], err_, err);
        return true;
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
    std::optional<int> status_;
    int in_ = -1;  // held standard input, or -1
    int out_ = -1;
    int err_ = -1;
    size_t taken_ = 0;
};

}  // namespace nivo::test
