#include "sim/wire/tcp_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <list>
#include <system_error>
#include <thread>

#include "sim/wire/io.h"

namespace nivo::sim {
namespace {

constexpr int kListenBacklog = 16;
constexpr size_t kReadChunk = 512;
constexpr size_t kMaxConnections = 64;
// After accept() fails for lack of descriptors, wait before trying again instead of spinning.
constexpr std::chrono::milliseconds kAcceptBackoff{50};

UniqueFd bindListener(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) !=
        0) {
        return {};
    }
    UniqueFd fd;
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        UniqueFd s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            ai->ai_protocol));
        if (!s.valid()) continue;
        // A restart on the same port must not wait for the old connections' TIME_WAIT.
        const int on = 1;
        ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(s.get(), ai->ai_addr, ai->ai_addrlen) != 0) continue;
        if (::listen(s.get(), kListenBacklog) != 0) continue;
        fd = std::move(s);
        break;
    }
    ::freeaddrinfo(found);
    return fd;
}

uint16_t boundPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    if (addr.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
}

}  // namespace

struct TcpServer::Session {
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    StationCore& core;
    StopSignal stop;
    UniqueFd listener;
    std::thread acceptor;
    std::list<Connection> connections;  // touched by the acceptor thread only

    void acceptLoop();
    void reapFinished();
    void serve(UniqueFd fd);
    // Handles every complete request at the front of `buf`; false when the connection is to end.
    [[nodiscard]] bool answerBuffered(int fd, Bytes& buf);
};

void TcpServer::Session::reapFinished() {
    for (auto it = connections.begin(); it != connections.end();) {
        if (!it->finished.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        it->thread.join();
        it = connections.erase(it);
    }
}

void TcpServer::Session::acceptLoop() {
    for (;;) {
        reapFinished();
        const WaitResult w = waitFor(listener.get(), POLLIN, stop, std::nullopt);
        if (w == WaitResult::Stopped || w == WaitResult::Failed) break;
        const int c = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            const int err = errno;
            if (err == EAGAIN || err == EINTR || err == ECONNABORTED) continue;
            if (!stop.sleepFor(kAcceptBackoff)) break;
            continue;
        }
        UniqueFd fd(c);
        if (connections.size() >= kMaxConnections)
            continue;  // closed at once: one client can't exhaust the threads
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Connection& conn = connections.emplace_back();
        try {
            conn.thread = std::thread([this, &conn, fd = std::move(fd)]() mutable {
                serve(std::move(fd));
                conn.finished.store(true, std::memory_order_release);
            });
        } catch (const std::system_error&) {
            connections.pop_back();  // no thread to spare: the client sees its connection close
        }
    }
    for (Connection& conn : connections)
        conn.thread.join();
    connections.clear();
}

bool TcpServer::Session::answerBuffered(int fd, Bytes& buf) {
    while (buf.size() >= modbus::kMbapSize) {
        const modbus::Mbap h = modbus::parseMbap(std::span(buf).first<modbus::kMbapSize>());
        if (!modbus::mbapLengthPlausible(h)) {
            // Nothing after this can be framed any more: a real server closes, so do we.
            core.onUnusable(Transport::Tcp, h.unit, {});
            return false;
        }
        // The MBAP length counts the unit id, which is the header's last byte.
        const size_t total = modbus::kMbapSize - 1 + h.length;
        if (buf.size() < total) return true;
        const Bytes pdu(buf.begin() + modbus::kMbapSize, buf.begin() + total);
        buf.erase(buf.begin(), buf.begin() + total);
        if (h.protocol != 0) {
            core.onUnusable(Transport::Tcp, h.unit, pdu);
            continue;
        }
        const Transmission t = core.onRequest({Transport::Tcp, h.transaction, h.unit, pdu});
        if (t.dropConnection) return false;
        if (!transmit(fd, t, stop)) return false;
    }
    return true;
}

void TcpServer::Session::serve(UniqueFd fd) {
    Bytes buf;
    uint8_t chunk[kReadChunk];
    for (;;) {
        if (!answerBuffered(fd.get(), buf)) return;
        const WaitResult w = waitFor(fd.get(), POLLIN, stop, std::nullopt);
        if (w != WaitResult::Ready) return;
        const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n == 0) return;
        if (n < 0) {
            const int err = errno;
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) continue;
            return;
        }
        buf.insert(buf.end(), chunk, chunk + n);
    }
}

uint16_t TcpServer::listen(const std::string& host, uint16_t port) {
    std::lock_guard lock(controlMu_);
    stopLocked();
    UniqueFd listener = bindListener(host, port);
    if (!listener.valid()) return 0;
    const uint16_t bound = boundPort(listener.get());
    auto session = std::unique_ptr<Session>(new Session{core_, {}, std::move(listener), {}, {}});
    if (bound == 0 || !session->stop.valid()) return 0;
    Session* s = session.get();
    try {
        s->acceptor = std::thread([s] { s->acceptLoop(); });
    } catch (const std::system_error&) {
        return 0;
    }
    session_ = std::move(session);
    return bound;
}

void TcpServer::stop() {
    std::lock_guard lock(controlMu_);
    stopLocked();
}

void TcpServer::stopLocked() {
    if (!session_) return;
    session_->stop.raise();
    session_->acceptor.join();
    session_.reset();
}

TcpServer::TcpServer(StationCore& core) : core_(core) {}

TcpServer::~TcpServer() {
    stop();
}

}  // namespace nivo::sim
