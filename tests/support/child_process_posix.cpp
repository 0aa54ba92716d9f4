// A test's child program on POSIX: fork and execve with three pipes, read through poll.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/child_process.h"

// Runs a program on three pipes and collects what it writes. The constructor forks and keeps the
// parent's pipe ends in System; pump() alone reads them, appending to out and err, and nextLine(),
// waitForError() and wait() loop on it. A descriptor of -1 marks a stream that is closed, and a
// set status marks a child already reaped.
extern char** environ;

namespace nivo::test {
namespace {

constexpr int kReapPollMs = 10;

}  // namespace

struct ChildProcess::System {
    pid_t pid = -1;
    std::optional<int> status;
    int in = -1;  // held standard input, or -1
    int out = -1;
    int err = -1;

    static void readInto(const pollfd& p, int& fd, std::string& text) {
        // A hang-up must lead to a read too: it fetches what is still queued, and only a read that
        // returns nothing closes the stream.
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            return;
        }
        ::close(fd);
        // poll() skips a negative descriptor, so the other stream can still be waited on.
        fd = -1;
    }
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment, const std::string& input,
                           bool keepInputOpen)
    : system_(std::make_unique<System>()) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec drops the child's spare pipe ends at execve, while the dup2 copies stay open.
    // Otherwise the child would hold the writing end of its own input and never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        return;
    }
    // Built before the fork: the child only duplicates descriptors and executes.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into argv's strings, so argv must not change before execve.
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
    System& s = *system_;
    s.pid = ::fork();
    if (s.pid == 0) {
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
        s.in = in[1];
    } else {
        ::close(in[1]);
    }
    s.out = out[0];
    s.err = err[0];
}

ChildProcess::~ChildProcess() {
    System& s = *system_;
    // A reaped pid may belong to another process by now, so only an unreaped child is killed.
    if (s.pid > 0 && !s.status) {
        ::kill(s.pid, SIGKILL);
        ::waitpid(s.pid, nullptr, 0);
    }
    if (s.in >= 0) ::close(s.in);
    if (s.out >= 0) ::close(s.out);
    if (s.err >= 0) ::close(s.err);
}

void ChildProcess::signal(int number) const {
    ::kill(system_->pid, number);
}

std::optional<bool> ChildProcess::signalPending(int number) const {
    std::ifstream in("/proc/" + std::to_string(system_->pid) + "/status");
    // Signal n is bit n-1 of the mask: 15 gives 0x4000.
    const unsigned long long bit = 1ULL << (number - 1);
    std::string line;
    std::optional<bool> pending;
    while (std::getline(in, line)) {
        // A signal may be pending for the whole process or for its main thread; either counts.
        if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
        const auto mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        pending = pending.value_or(false) || (mask & bit) != 0;
    }
    return pending;
}

void ChildProcess::answer(const std::string& text) {
    System& s = *system_;
    if (s.in < 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ::sigaction(SIGPIPE, &ignore, &old);
    (void)!::write(s.in, text.data(), text.size());
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(s.in);
    s.in = -1;
}

std::optional<int> ChildProcess::wait(Deadline deadline) {
    System& s = *system_;
    if (s.in >= 0) {
        ::close(s.in);
        s.in = -1;
    }
    // Output is drained before reaping, since a child blocked on a full pipe could not exit.
    while (s.out >= 0 || s.err >= 0) {
        if (!pump(deadline)) break;
    }
    while (!s.status && std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        if (::waitpid(s.pid, &raw, WNOHANG) == s.pid) {
            // Exit code 3 gives 3; death by a signal gives -1.
            s.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        ::poll(nullptr, 0, kReapPollMs);
    }
    return s.status;
}

bool ChildProcess::pump(Deadline deadline) {
    System& s = *system_;
    if (s.out < 0 && s.err < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.4 ms left already counts as the deadline.
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{s.out, POLLIN, 0}, {s.err, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) return false;
    System::readInto(fds[0], s.out, out);
    System::readInto(fds[1], s.err, err);
    return true;
}

}  // namespace nivo::test
