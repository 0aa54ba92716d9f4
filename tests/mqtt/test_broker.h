#pragma once
// A real mosquitto broker for one test: its own folder with its config file (and whatever the test
// adds to it: a password file, certificates, persistence), on a free loopback port. Stopping,
// pausing and starting it again keep the port. The destructor ends the broker and removes the
// folder, also when the test failed. And a proxy that holds the broker's replies up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace nivo::test {

inline constexpr char kBrokerProgram[] = "/usr/sbin/mosquitto";
inline constexpr char kSubscriberProgram[] = "/usr/bin/mosquitto_sub";
inline constexpr char kPasswdProgram[] = "/usr/bin/mosquitto_passwd";
inline constexpr std::chrono::seconds kBrokerStartLimit{10};
inline constexpr std::chrono::milliseconds kBrokerPoll{20};

// A loopback port nothing listens on right now.
inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

inline bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

class TestBroker {
public:
    TestBroker() {
        char pattern[] = "/tmp/nivo-broker-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) dir_ = pattern;
        port_ = freeLoopbackPort();
    }
    ~TestBroker() {
        stop();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void writeFile(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
    }

    // Starts it with the listener and `lines` in its config; true once it takes connections.
    bool start(const std::vector<std::string>& lines = {"allow_anonymous true"}) {
        std::string config;
        // As root the broker would change to its own user, which may not read this folder.
        if (const passwd* me = ::getpwuid(::geteuid()))
            config += "user " + std::string(me->pw_name) + "\n";
        config += "listener " + std::to_string(port_) + " 127.0.0.1\n";
        config += "log_dest file " + path("broker.log") + "\n";
        for (const std::string& line : lines)
            config += line + "\n";
        writeFile("mosquitto.conf", config);
        return restart();
    }
    // Starts it again with the same config and port.
    bool restart() {
        // Its start-up lines (a warning when run as root) into its folder, not the test's output.
        const int log =
            ::open(path("broker.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::execl(kBrokerProgram, kBrokerProgram, "-c", path("mosquitto.conf").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(log);
        const auto end = std::chrono::steady_clock::now() + kBrokerStartLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (acceptsConnections(port_)) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(kBrokerPoll);
        }
        return false;
    }
    // Ends it as a service stop does (it saves its persistence), and waits for it.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // A broker that takes connections and never answers, and back.
    void pause() const { ::kill(pid_, SIGSTOP); }
    void resume() const { ::kill(pid_, SIGCONT); }

    // The broker's password file with one user.
    bool addUser(const std::string& user, const std::string& password) const {
        const std::string file = path("passwords");
        if (!std::filesystem::exists(file)) writeFile("passwords", "");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(kPasswdProgram, kPasswdProgram, "-b", file.c_str(), user.c_str(),
                    password.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Between a client and the broker: what the client sends goes on at once, what the broker sends
// back only after `delay`, as over a link that holds the replies up. The broker gets and
// acknowledges everything; the client learns of it late. One connection at a time; the
// destructor ends it, closing both sides.
class SlowRepliesProxy {
public:
    SlowRepliesProxy(int brokerPort, std::chrono::milliseconds delay)
        : brokerPort_(brokerPort), delay_(delay), port_(freeLoopbackPort()) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in addr = loopback(port_);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 1) != 0) {
            port_ = 0;
            return;
        }
        ::pipe2(stop_, O_CLOEXEC);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowRepliesProxy() {
        if (thread_.joinable()) {
            (void)!::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
    }
    SlowRepliesProxy(const SlowRepliesProxy&) = delete;
    SlowRepliesProxy& operator=(const SlowRepliesProxy&) = delete;

    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kTick{20};

    static sockaddr_in loopback(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return addr;
    }

    // Until the stop: each connection in turn, relayed until either side closes.
    void serve() {
        for (;;) {
            pollfd wait[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(wait, 2, -1) <= 0 || wait[1].revents != 0) return;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int broker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in addr = loopback(brokerPort_);
            const bool stopped =
                ::connect(broker, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                relay(client, broker);
            ::close(client);
            ::close(broker);
            if (stopped) return;
        }
    }

    // True at the stop, false once a side closed.
    bool relay(int client, int broker) {
        std::deque<std::pair<Clock::time_point, std::string>> held;  // the broker's, not yet due
        char buf[4096];
        for (;;) {
            while (!held.empty() && held.front().first <= Clock::now()) {
                const std::string& bytes = held.front().second;
                if (::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return false;
                held.pop_front();
            }
            pollfd fds[3] = {{client, POLLIN, 0}, {broker, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // Wakes for the next held reply; the tick only bounds the wait for it.
            if (::poll(fds, 3, static_cast<int>(kTick.count())) < 0) return false;
            if (fds[2].revents != 0) return true;
            if (fds[0].revents != 0) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) return false;  // the client left: the broker sees it at once
                if (::send(broker, buf, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) return false;
            }
            if (fds[1].revents != 0) {
                const ssize_t n = ::recv(broker, buf, sizeof buf, 0);
                if (n <= 0) return false;
                held.emplace_back(Clock::now() + delay_, std::string(buf, static_cast<size_t>(n)));
            }
        }
    }

    int brokerPort_;
    std::chrono::milliseconds delay_;
    int port_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace nivo::test
