// Our TCP client against a server we did not write: pymodbus, run as a child process. Frames
// that only agree with our own codec would fail here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modbus/client.h"
#include "modbus/frame_codec.h"

// Starts a Python script as a child process, learns its port from one line on its standard output,
// and runs our Modbus TCP client against it. The PymodbusServer constructor does the starting and
// leaves either a port, a reason to skip or a problem, so the test looks at the last two before it
// connects. Reads are compared with values worked out from the register number, writes are read
// back, and a read past the end must give an exception. The destructor ends the child. The
// variable declared here hands our environment on to it.
extern char** environ;

namespace nivo::test {
namespace {

using modbus::RequestResult;

// A full path, because posix_spawn doesn't search PATH.
constexpr const char* kPython = "/usr/bin/python3";
constexpr std::chrono::seconds kStartLimit{20};
constexpr std::chrono::seconds kStopLimit{5};
constexpr std::chrono::milliseconds kReapStep{20};
constexpr uint16_t kFirstValue = 1000;  // register i holds 1000 + i
constexpr int kUnit = 17;
// Takes the writes, so that kUnit's registers can be checked as unchanged afterwards.
constexpr int kOtherUnit = 255;
// Must agree with the size of the block the script serves, since the exception test reads across
// this end.
constexpr uint16_t kRegisterCount = 200;
constexpr modbus::ExceptionCode kIllegalAddress = modbus::ExceptionCode::IllegalDataAddress;

// Finds the script beside this source file, so the source tree must still be in place when the
// test runs.
std::string serverScript() {
    return (std::filesystem::path(__FILE__).parent_path() / "pymodbus_tcp_server.py").string();
}

// The pymodbus server as a child process. It ends when its standard input closes; a child that
// doesn't is killed (by its own pid) after a grace period.
class PymodbusServer {
public:
    PymodbusServer() {
        std::array<int, 2> in{-1, -1};
        std::array<int, 2> out{-1, -1};
        // Close-on-exec matters: if the child inherited the write end of its own standard input,
        // closing ours would not bring it the end of input it waits for.
        if (pipe2(in.data(), O_CLOEXEC) != 0) return;
        if (pipe2(out.data(), O_CLOEXEC) != 0) {
            closeAll(in);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates don't carry close-on-exec, so descriptors 0 and 1 are what the child
        // keeps of the two pipes.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string script = serverScript();
        std::vector<char*> argv = {const_cast<char*>(kPython), const_cast<char*>(script.c_str()),
                                   nullptr};
        // Returns the error number itself and leaves errno out of it. The script string has to
        // outlive this call, as argv only points into it.
        const int rc = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // Our copies of the child's ends are closed by now. Holding on to out[1] would keep the
        // pipe open after the child died, and readGreeting would wait for its full limit instead
        // of seeing the end.
        stdin_ = in[1];
        stdout_ = out[0];
        if (rc != 0) {
            // After a failed spawn the pid is unspecified; -1 makes reap() leave it alone.
            pid_ = -1;
            problem_ = "cannot start " + std::string(kPython);
            return;
        }
        readGreeting();
    }

    // The order counts: closing standard input asks the child to end, reap() waits for that, and
    // its output stays open until it is gone, so a late write doesn't hit a broken pipe.
    ~PymodbusServer() {
        if (stdin_ >= 0) ::close(stdin_);
        reap();
        if (stdout_ >= 0) ::close(stdout_);
    }

    // A copy would close the same descriptors and wait for the same child a second time.
    PymodbusServer(const PymodbusServer&) = delete;
    PymodbusServer& operator=(const PymodbusServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] const std::string& skipReason() const { return skip_; }
    [[nodiscard]] const std::string& problem() const { return problem_; }

private:
    static void closeAll(std::array<int, 2>& fds) {
        for (int& fd : fds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }

    // Collects output until a newline, since a read may deliver only part of the line. The
    // deadline covers the whole greeting, and each turn polls only for the time left. "PORT 5020"
    // gives port 5020, while "SKIP " is followed by the reason.
    void readGreeting() {
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        std::string line;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{stdout_, POLLIN, 0};
            // The check for time left comes first because a negative timeout would make poll wait
            // without limit.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                problem_ = "the pymodbus server did not report its port";
                return;
            }
            std::array<char, 256> buf{};
            const ssize_t n = ::read(stdout_, buf.data(), buf.size());
            // A child that exits also wakes poll, and the read then returns 0.
            if (n <= 0) {
                problem_ = "the pymodbus server ended before reporting its port";
                return;
            }
            line.append(buf.data(), static_cast<size_t>(n));
        }
        line.resize(line.find('\n'));
        if (line.rfind("SKIP ", 0) == 0) {
            skip_ = line.substr(5);
        } else if (line.rfind("PORT ", 0) == 0) {
            port_ = std::stoi(line.substr(5));
        } else {
            problem_ = "unexpected output from the pymodbus server: " + line;
        }
    }

    // Polls every kReapStep until the child has ended, and kills it once kStopLimit has passed.
    void reap() {
        // Without this guard, a pid of -1 would mean any child to waitpid and every process we may
        // signal to kill.
        if (pid_ <= 0) return;
        const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                // Blocks until the killed child is collected, so no zombie remains.
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(kReapStep);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
    std::string skip_;
    std::string problem_;
};

// initialValues(40, 4) gives 1040 to 1043.
std::vector<uint16_t> initialValues(uint16_t start, uint16_t count) {
    std::vector<uint16_t> out;
    for (uint16_t i = 0; i < count; ++i)
        out.push_back(static_cast<uint16_t>(kFirstValue + start + i));
    return out;
}

// Text for failed assertions. The response is looked at only once raised() has been ruled out.
std::string describe(const RequestResult& r) {
    if (r.raised()) return modbus::errorText(r.error());
    if (r.errorResponse())
        return "exception " + std::to_string(modbus::codeNumber(*r.response().exceptionCode));
    return "answer";
}

TEST(PymodbusInteropTest, ReadsWritesAndExceptionsAgree) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << kPython << " is not installed";
    PymodbusServer server;
    // Comes before the check for problems: a skip reason from the script skips the test, whereas a
    // server that failed to start fails it.
    if (!server.skipReason().empty()) GTEST_SKIP() << server.skipReason();
    ASSERT_TRUE(server.problem().empty()) << server.problem();

    modbus::TcpSettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.timeout = modbus::Seconds{3.0};
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;

    const RequestResult block = client->request(modbus::readHoldingRegisters(0, 11), kUnit);
    ASSERT_TRUE(block.answered()) << describe(block);
    EXPECT_EQ(block.response().registers, initialValues(0, 11));

    // The largest read the protocol allows, sent to the highest unit ID the field can hold.
    const RequestResult most =
        client->request(modbus::readHoldingRegisters(0, modbus::kMaxReadCount), kOtherUnit);
    ASSERT_TRUE(most.answered()) << describe(most);
    EXPECT_EQ(most.response().registers, initialValues(0, modbus::kMaxReadCount));

    // Swapped bytes would show, as 0x1234 would come back as 0x3412. A client that swapped them
    // both ways would pass here but fail on the initial values above, where 1000 is 0x03E8.
    const std::vector<uint16_t> words = {0x1234, 0xABCD, 0x0000, 0xFFFF};
    ASSERT_TRUE(client->request(modbus::writeMultipleRegisters(40, words), kOtherUnit).answered());
    ASSERT_TRUE(
        client->request(modbus::writeMultipleRegisters(48, std::vector<uint16_t>{1}), kOtherUnit)
            .answered());
    const RequestResult back = client->request(modbus::readHoldingRegisters(40, 4), kOtherUnit);
    ASSERT_TRUE(back.answered()) << describe(back);
    EXPECT_EQ(back.response().registers, words);
    const RequestResult one = client->request(modbus::readHoldingRegisters(48, 1), kOtherUnit);
    ASSERT_TRUE(one.answered()) << describe(one);
    EXPECT_EQ(one.response().registers, std::vector<uint16_t>{1});
    // The other unit has its own registers.
    const RequestResult untouched = client->request(modbus::readHoldingRegisters(40, 4), kUnit);
    ASSERT_TRUE(untouched.answered()) << describe(untouched);
    EXPECT_EQ(untouched.response().registers, initialValues(40, 4));

    // Past the end of the server's block: its exception comes back as an error response.
    const RequestResult past =
        client->request(modbus::readHoldingRegisters(kRegisterCount - 2, 5), kUnit);
    // The read covers registers 198 to 202 and the last one is 199. The server's refusal has to
    // arrive as a response, not as a raised error.
    ASSERT_TRUE(past.errorResponse()) << describe(past);
    EXPECT_EQ(past.response().exceptionCode, kIllegalAddress);
    // ...and the connection stays usable.
    EXPECT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), kUnit).answered());
    client->close();
}

}  // namespace
}  // namespace nivo::test
