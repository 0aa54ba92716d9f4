#include "sim/wire/tcp_server.h"

#include <atomic>
#include <cerrno>
#include <list>
#include <system_error>
#include <thread>

#include "modbus/transport/tcp_socket.h"
#include "sim/wire/io.h"

namespace nivo::sim {
namespace {

constexpr int kListenBacklog = 16;
constexpr size_t kReadChunk = 512;
constexpr size_t kMaxConnections = 64;
// After accept() fails for lack of descriptors, wait before trying again instead of spinning.
constexpr std::chrono::milliseconds kAcceptBackoff{50};

// Waiting for the next request as long as it takes: the stop signal ends the wait.
constexpr auto kNoDeadline = modbus::Clock::time_point::max();

// Nothing to take after all: a client that gave up before it was accepted, say.
bool nothingToAccept(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED;
}

}  // namespace

struct TcpServer::Session {
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    StationCore& core;
    modbus::WakeSignal stop;
    modbus::Socket listener;
    std::thread acceptor;
    std::list<Connection> connections;  // touched by the acceptor thread only

    void acceptLoop();
    void reapFinished();
    void serve(modbus::Socket socket);
    // Handles every complete request at the front of `buf`; false when the connection is to end.
    [[nodiscard]] bool answerBuffered(const modbus::Socket& socket, Bytes& buf);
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
        modbus::Accepted a = modbus::acceptFrom(listener, stop);
        if (a.result == modbus::WaitResult::Woken) break;
        if (a.result != modbus::WaitResult::Ready) {
            if (nothingToAccept(a.error)) continue;
            if (stop.raisedWithin(kAcceptBackoff)) break;
            continue;
        }
        if (connections.size() >= kMaxConnections)
            continue;  // closed at once: one client can't exhaust the threads
        Connection& conn = connections.emplace_back();
        try {
            conn.thread = std::thread([this, &conn, socket = std::move(a.socket)]() mutable {
                serve(std::move(socket));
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

bool TcpServer::Session::answerBuffered(const modbus::Socket& socket, Bytes& buf) {
    const auto write = [&socket](std::span<const uint8_t> bytes) {
        return modbus::sendAll(socket, bytes, modbus::Clock::now() + kWriteStallLimit).status ==
               modbus::IoStatus::Ok;
    };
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
        if (!transmit(write, t, stop)) return false;
    }
    return true;
}

void TcpServer::Session::serve(modbus::Socket socket) {
    Bytes buf;
    for (;;) {
        if (!answerBuffered(socket, buf)) return;
        const modbus::IoOutcome r =
            modbus::receiveSome(socket, buf, kReadChunk, kNoDeadline, &stop);
        if (r.status == modbus::IoStatus::TimedOut) continue;
        // Closed by the client, stopped, or the connection failed.
        if (r.status != modbus::IoStatus::Ok) return;
    }
}

uint16_t TcpServer::listen(const std::string& host, uint16_t port) {
    std::lock_guard lock(controlMu_);
    stopLocked();
    modbus::Socket listener = modbus::listenOn(host, port, kListenBacklog);
    if (!listener.valid()) return 0;
    const uint16_t bound = modbus::localPort(listener);
    auto session = std::unique_ptr<Session>(new Session{core_, {}, std::move(listener), {}, {}});
    if (bound == 0 || !session->stop.canWake()) return 0;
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
