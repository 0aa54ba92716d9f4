#include "modbus/transport/tcp_stream.h"
#include "modbus/frame_codec.h"

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "modbus/error_text.h"
#include "modbus/transport/host_resolver.h"

namespace nivo::modbus {
namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

// A wait on `fd` that a raised wake (if any) ends at once, as Woken with ECANCELED.
WaitOutcome wakeableWait(int fd, short events, Clock::time_point deadline, const WakeSignal* wake) {
    if (wake == nullptr) return waitFor(fd, events, deadline);
    const WaitOutcome w = waitFor(fd, events, deadline, wake->fd());
    // Without an eventfd the wait ran to its deadline; the flag still tells of the wake.
    if (w.result == WaitResult::Woken || wake->raised()) return {WaitResult::Woken, ECANCELED, 0};
    return w;
}

// Connects one socket to one address; returns the socket or -1 with `err` set (ETIMEDOUT when
// the deadline passed).
int connectOne(const Endpoint& e, Clock::time_point deadline, const WakeSignal* wake, int& err) {
    const int fd = socket(e.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&e.address), e.length) != 0) {
        err = errno;
        if (err != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        const WaitOutcome w = wakeableWait(fd, POLLOUT, deadline, wake);
        if (w.result != WaitResult::Ready) {
            err = w.result == WaitResult::TimedOut ? ETIMEDOUT : w.error;
            ::close(fd);
            return -1;
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
        if (soError != 0) {
            err = soError;
            ::close(fd);
            return -1;
        }
    }
    // Requests are small and each waits for its answer: send them at once.
    const int one = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    err = 0;
    return fd;
}

std::string connectFailure(int err, const std::string& where) {
    switch (err) {
        case ECONNREFUSED:
            return "connection refused by " + where;
        case ETIMEDOUT:
            return "no connection to " + where + " in time";
        default:
            return "cannot connect to " + where + ": " + errnoText(err);
    }
}

}  // namespace

TcpStream::~TcpStream() {
    close();
}

std::optional<Error> TcpStream::open(Clock::time_point deadline) {
    close();
    const std::string& host = host_;
    const int port = port_;
    if (port < kMinPort || port > kMaxPort) {
        return Error{ErrorKind::InvalidArgument,
                     "port " + std::to_string(port) + " is outside 1..65535"};
    }
    auto resolved = resolver_.resolve(host, port, deadline);
    if (auto* e = std::get_if<Error>(&resolved)) return std::move(*e);

    const std::string where = hostPortText(host, port);
    int lastErr = 0;
    for (const Endpoint& e : std::get<std::vector<Endpoint>>(resolved)) {
        const int fd = connectOne(e, deadline, wake_.get(), lastErr);
        if (fd >= 0) {
            fd_ = fd;
            return std::nullopt;
        }
        if (lastErr == ETIMEDOUT) break;  // the deadline is shared by all addresses
    }
    return Error{lastErr == ETIMEDOUT ? ErrorKind::Timeout : ErrorKind::Connection,
                 connectFailure(lastErr, where)};
}

void TcpStream::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

IoOutcome TcpStream::writeAll(std::span<const uint8_t> bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error value, not a SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        const int err = errno;
        if (n < 0 && err != EAGAIN && err != EINTR) {
            const bool gone = err == EPIPE || err == ECONNRESET;
            return IoOutcome{gone ? IoStatus::Closed : IoStatus::Failed, done, err};
        }
        const WaitOutcome w = wakeableWait(fd_, POLLOUT, deadline, wake_.get());
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, done, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, done, w.error};
    }
    return IoOutcome{IoStatus::Ok, done, 0};
}

IoOutcome TcpStream::readSome(std::vector<uint8_t>& out, size_t max, Clock::time_point deadline) {
    std::array<uint8_t, kMaxTcpAduSize> chunk{};
    for (;;) {
        // Wait first: right after a request nothing has arrived yet, so a recv would only say
        // EAGAIN.
        const WaitOutcome w = wakeableWait(fd_, POLLIN, deadline, wake_.get());
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, 0, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, 0, w.error};
        const ssize_t n = ::recv(fd_, chunk.data(), std::min(max, chunk.size()), 0);
        const int err = errno;
        if (n > 0) {
            out.insert(out.end(), chunk.begin(), chunk.begin() + n);
            return IoOutcome{IoStatus::Ok, static_cast<size_t>(n), 0};
        }
        if (n == 0) return IoOutcome{IoStatus::Closed, 0, 0};
        if (err == ECONNRESET) return IoOutcome{IoStatus::Closed, 0, err};
        if (err != EAGAIN && err != EINTR) return IoOutcome{IoStatus::Failed, 0, err};
    }
}

}  // namespace nivo::modbus
