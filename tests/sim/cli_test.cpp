// nivo-station-sim's command line: the rules on the switches, and the program itself started,
// used over both transports and stopped with SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "sim/program/cli.h"
#include "station/register_map.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

using namespace std::chrono_literals;

std::variant<CliOptions, CliError> parse(std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> v(args);
    return parseCli(v);
}

struct BadArgs {
    std::vector<std::string_view> args;
    const char* message;  // part of the error
};

TEST(CliArguments, BadArgumentsAreNamed) {
    const BadArgs cases[] = {
        {{}, "give --tcp, --pty or --rtu"},
        {{"--tcp"}, "--tcp needs a value"},
        {{"--tcp", "127.0.0.1"}, "HOST:PORT"},
        {{"--tcp", "127.0.0.1:70000"}, "HOST:PORT"},
        {{"--tcp", ":502"}, "HOST:PORT"},
        {{"--pty", "--unit", "0"}, "--unit: expected a unit id from 1 to 255, got '0'"},
        {{"--pty", "--unit", "256"}, "from 1 to 255"},
        {{"--pty", "--unit", "4x"}, "got '4x'"},
        {{"--pty", "--fw", "70000"}, "--fw"},
        {{"--pty", "--fw", "5", "--old-fw"}, "--fw and --old-fw exclude each other"},
        {{"--pty", "--rtu", "/dev/ttyS0"}, "--pty and --rtu exclude each other"},
        {{"--pty", "--parity", "E"}, "--parity sets a serial device and needs --rtu"},
        {{"--tcp", "127.0.0.1:0", "--baud", "9600"}, "need --pty or --rtu"},
        {{"--tcp", "127.0.0.1:0", "--frame", "8-N-1"}, "need --pty or --rtu"},
        {{"--rtu", "/dev/ttyS0", "--frame", "8-O-1"}, "8-N-1 or 8-E-1"},
        {{"--rtu", "/dev/ttyS0", "--frame", "8-N-1", "--parity", "E"}, "exclude each other"},
        {{"--rtu", "/dev/ttyS0", "--parity", "O"}, "N or E"},
        {{"--pty", "--fault-rate", "1.5"}, "probability"},
        {{"--pty", "--autonorm-delay", "-1"}, "seconds"},
        {{"--pty", "--silent-for", "soon"}, "seconds"},
        {{"--pty", "--reply-delay", "1.5"}, "milliseconds"},
        {{"--pty", "--late", "soon"}, "--late: expected milliseconds"},
        {{"--pty", "--late", "100", "--late-every", "0"}, "from 1 to 1000"},
        {{"--pty", "--late-every", "2"}, "needs --late"},
        {{"--pty", "--seed", "-1"}, "--seed"},
        {{"--pty", "--log", ""}, "--log"},
        {{"--pty", "--bogus"}, "unknown option '--bogus'"},
        {{"--pty", "extra"}, "unexpected argument 'extra'"},
        {{"--pty=yes"}, "--pty takes no value"},
    };
    for (const BadArgs& c : cases) {
        const auto result = parseCli(c.args);
        const auto* error = std::get_if<CliError>(&result);
        ASSERT_NE(error, nullptr) << "accepted: " << (c.args.empty() ? "" : c.args.back());
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    }
}

TEST(CliArguments, EverySwitchReachesItsSetting) {
    const auto result = parse({"--tcp",
                               "[::1]:1502",
                               "--unit=250",
                               "--old-fw",
                               "--autonorm-code",
                               "3",
                               "--autonorm-delay",
                               "1.5",
                               "--silent-for",
                               "2",
                               "--reply-delay",
                               "30",
                               "--late",
                               "400",
                               "--late-every",
                               "3",
                               "--fault-rate",
                               "0.25",
                               "--seed",
                               "9",
                               "--sequence",
                               "--log",
                               "-",
                               "--rtu",
                               "/dev/ttyUSB0",
                               "--baud",
                               "14400",
                               "--parity",
                               "N"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(result)) << std::get<CliError>(result).message;
    const CliOptions& o = std::get<CliOptions>(result);
    ASSERT_TRUE(o.tcp);
    EXPECT_EQ(o.tcp->host, "::1");
    EXPECT_EQ(o.tcp->port, 1502);
    EXPECT_EQ(formatEndpoint(o.tcp->host, o.tcp->port), "[::1]:1502");
    EXPECT_EQ(o.station.unit, 250);
    EXPECT_FALSE(o.station.firmware);
    EXPECT_EQ(o.station.autoNormCode, 3);
    EXPECT_EQ(o.station.autoNormDelay, 1500ms);
    EXPECT_TRUE(o.station.sequenceMode);
    EXPECT_EQ(o.silentFor, 2000ms);
    EXPECT_EQ(o.replyDelay, 30ms);
    EXPECT_EQ(o.lateBy, 400ms);
    EXPECT_EQ(o.lateEvery, 3);
    EXPECT_DOUBLE_EQ(o.faultRate, 0.25);
    EXPECT_EQ(o.seed, 9U);
    EXPECT_EQ(o.logPath, "-");
    EXPECT_EQ(o.rtuPath, "/dev/ttyUSB0");
    EXPECT_EQ(o.line.baud, 14400);
    EXPECT_EQ(o.line.parity, 'N');
    EXPECT_EQ(o.station.baud, 14400) << "register 41";
    EXPECT_EQ(o.station.frame, "8-N-1") << "register 42";
}

TEST(CliArguments, ThePtyStationsSettingsReachItsLineAndRegisters) {
    const auto result = parse({"--pty", "--baud", "9600", "--frame", "8-N-1", "--unit", "7"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(result)) << std::get<CliError>(result).message;
    const CliOptions& o = std::get<CliOptions>(result);
    EXPECT_TRUE(o.baudGiven) << "the pty answers only at 9600";
    EXPECT_EQ(o.line.baud, 9600);
    EXPECT_EQ(o.station.baud, 9600);
    EXPECT_EQ(o.station.frame, "8-N-1");
    EXPECT_EQ(o.station.unit, 7);

    const auto plain = parse({"--pty"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(plain));
    EXPECT_FALSE(std::get<CliOptions>(plain).baudGiven) << "any speed";
}

TEST(CliArguments, HelpDocumentsEverySwitch) {
    const auto result = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<CliOptions>(result));
    EXPECT_TRUE(std::get<CliOptions>(result).help);
    const std::string usage = cliUsage();
    for (const char* name : {"--tcp",
                             "--pty",
                             "--rtu",
                             "--baud",
                             "--frame",
                             "--parity",
                             "--unit",
                             "--fw",
                             "--old-fw",
                             "--autonorm-code",
                             "--autonorm-delay",
                             "--log",
                             "--silent-for",
                             "--reply-delay",
                             "--late",
                             "--late-every",
                             "--fault-rate",
                             "--seed",
                             "--sequence",
                             "--help"}) {
        EXPECT_NE(usage.find(std::string(" ") + name + " "), std::string::npos) << name;
    }
}

// The program as a child process with its standard output and error on pipes.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(NIVO_STATION_SIM_PROGRAM)};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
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
    Program program({"--tcp", "127.0.0.1:0", "--pty", "--unit", std::to_string(kUnit), "--fw", "41",
                     "--log", logPath});
    const std::string tcp = program.line();
    const std::string rtu = program.line();
    ASSERT_EQ(tcp.rfind("tcp 127.0.0.1:", 0), 0U) << tcp;
    ASSERT_EQ(rtu.rfind("rtu /dev/pts/", 0), 0U) << rtu;

    const auto overTcp =
        connectTcp(static_cast<uint16_t>(std::stoi(tcp.substr(tcp.rfind(':') + 1))));
    const auto overRtu = openPtyPeer(rtu.substr(4));
    ASSERT_TRUE(overTcp && overRtu);
    const Answer fw{{41}, 0};
    EXPECT_EQ(answerOf(overTcp->ask(kUnit, readRequest(station::kRegFirmwareVersion, 1))), fw);
    EXPECT_EQ(answerOf(overRtu->ask(kUnit, readRequest(station::kRegFirmwareVersion, 1))), fw);

    program.signal(SIGTERM);
    EXPECT_EQ(program.exitCode(), 0);
    std::ifstream log(logPath);
    size_t lines = 0;
    for (std::string l; std::getline(log, l);)
        ++lines;
    EXPECT_EQ(lines, 2U);
    ::unlink(logPath);
}

TEST(CliProgram, BadArgumentsExitWithTwo) {
    Program program({"--pty", "--unit", "300"});
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_NE(program.errorText().find("--unit"), std::string::npos);
}

}  // namespace
}  // namespace nivo::sim::test
