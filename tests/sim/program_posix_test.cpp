// nivo-station-sim itself started, used over both transports and stopped with SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "station/register_map.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

// The program as a child process with its standard output and error on pipes.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        int err[2];
        // O_CLOEXEC closes the child's pipe descriptors at exec. The copies dup2 makes don't
        // inherit the flag, so its standard output and error stay connected.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(NIVO_STATION_SIM_PROGRAM)};
            for (std::string& a : args)
                argv.push_back(a.data());
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent keeps just the read ends. With its write ends closed, a read reports the end
        // once the child is gone instead of blocking.
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        // Covers a test that stopped early at a failed ASSERT. A child already reaped is skipped,
        // since its pid may belong to another process by now.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // The next line on standard output, "" when none came before the deadline.
    std::string line() { return readLine(out_); }
    std::string errorText() { return readLine(err_); }
    void signal(int sig) { ::kill(pid_, sig); }
    // The exit status, -1 when it did not exit before the deadline or died of a signal.
    int exitCode() {
        // A pidfd turns readable when the child exits, so the wait needs no polling loop.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(kDeadline.count()));
            ::close(pidfd);
        }
        int status = 0;
        // WNOHANG returns 0 while the child still runs; exited_ then stays false and the
        // destructor kills it.
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::string readLine(int fd) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        char c = 0;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(kDeadline.count())) <= 0) continue;
            // One byte at a time, so nothing past the newline is consumed: two lines written
            // together are still returned by two calls. The end of the pipe returns the text so
            // far.
            if (::read(fd, &c, 1) != 1 || c == '\n') break;
            text += c;
        }
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
};

TEST(CliProgram, ServesBothTransportsAndStopsOnSigterm) {
    constexpr uint8_t kUnit = 250;
    char logPath[] = "/tmp/nivo-sim-cli-XXXXXX";
    const int logFd = ::mkstemp(logPath);
    ASSERT_GE(logFd, 0);
    ::close(logFd);
    // Port 0 lets the system choose a free port, which the program then prints.
    Program program({"--tcp", "127.0.0.1:0", "--pty", "--unit", std::to_string(kUnit), "--fw", "41",
                     "--log", logPath});
    const std::string tcp = program.line();
    const std::string rtu = program.line();
    // rfind with position 0 tests for a prefix.
    ASSERT_EQ(tcp.rfind("tcp 127.0.0.1:", 0), 0U) << tcp;
    ASSERT_EQ(rtu.rfind("rtu /dev/pts/", 0), 0U) << rtu;

    const auto overTcp =
        connectTcp(static_cast<uint16_t>(std::stoi(tcp.substr(tcp.rfind(':') + 1))));
    // Drops the four characters "rtu " and leaves the pty's path.
    const auto overRtu = openPtyPeer(rtu.substr(4));
    ASSERT_TRUE(overTcp && overRtu);
    // Differs from the 40 an unconfigured station reports, so it shows that --fw took effect.
    const Answer fw{{41}, 0};
    EXPECT_EQ(answerOf(overTcp->ask(kUnit, readRequest(station::kRegFirmwareVersion, 1))), fw);
    EXPECT_EQ(answerOf(overRtu->ask(kUnit, readRequest(station::kRegFirmwareVersion, 1))), fw);

    program.signal(SIGTERM);
    // Dying of the signal itself would give -1, so 0 means the program handled SIGTERM and left by
    // itself.
    EXPECT_EQ(program.exitCode(), 0);
    std::ifstream log(logPath);
    size_t lines = 0;
    for (std::string l; std::getline(log, l);)
        ++lines;
    // One line for each of the two reads above, counted after the program has exited.
    EXPECT_EQ(lines, 2U);
    ::unlink(logPath);
}

TEST(CliProgram, BadArgumentsExitWithTwo) {
    // 300 doesn't fit the 8-bit unit id.
    Program program({"--pty", "--unit", "300"});
    EXPECT_EQ(program.exitCode(), 2);
    // The message can be read after the exit because the pipe keeps what was written.
    EXPECT_NE(program.errorText().find("--unit"), std::string::npos);
}

}  // namespace
}  // namespace nivo::sim::test
