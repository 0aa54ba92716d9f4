/*
 * Runs TCP over non-blocking descriptors: a call that cannot finish at once waits in waitFor for
 * readiness, the deadline or the wake signal, and then carries on. A Socket owns its descriptor
 * and closes it when destroyed, which is how the early returns and loop exits clean up.
 * Connecting, sending, receiving and accepting report failures as errno values, while listenOn
 * gives only an invalid Socket. The functions that take a Socket need a valid one, because state()
 * dereferences its pointer unchecked.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "modbus/transport/fd_wait.h"
#include "modbus/transport/socket_addresses.h"
#include "modbus/transport/tcp_socket.h"

namespace nivo::modbus {

// Endpoint holds addresses as raw bytes without the system headers, so its size can only be
// checked against the real structure here.
static_assert(sizeof(sockaddr_storage) == kSocketAddressSize);

// Sole owner of the descriptor. A copy would close the same number twice, and by then it might
// belong to another socket.
struct Socket::State {
    explicit State(int f) : fd(f) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { ::close(fd); }

    int fd;
};

// Defined here because State is incomplete in the header, where a default deleter could not
// destroy it.
void Socket::Closer::operator()(State* state) const {
    delete state;
}

namespace {

// Takes ownership: the caller may still use fd while the Socket lives, but must not close it.
Socket adopt(int fd) {
    return Socket(new Socket::State(fd));
}

// Requests are small and each waits for its answer: send them at once.
void sendAtOnce(int fd) {
    // A failure is ignored because the connection still works without the option; small writes may
    // just be held back.
    const int one = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

Connected connectTo(const Endpoint& e, Clock::time_point deadline, const WakeSignal* wake) {
    const int fd = socket(e.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return Connected{{}, errno};
    // From here every return closes fd, except the last, which moves s out.
    Socket s = adopt(fd);
    if (connect(fd, reinterpret_cast<const sockaddr*>(e.address.data()), e.length) != 0) {
        const int err = errno;
        // EINPROGRESS is the normal answer of a non-blocking connect: the handshake goes on and is
        // waited for below.
        if (err != EINPROGRESS) return Connected{{}, err};
        const WaitOutcome w = waitFor(fd, POLLOUT, deadline, wake);
        if (w.result != WaitResult::Ready) {
            // TcpStream::open looks for this ETIMEDOUT to stop trying further addresses.
            return Connected{{}, w.result == WaitResult::TimedOut ? ETIMEDOUT : w.error};
        }
        // Writability means only that the attempt has ended, so SO_ERROR is asked how: a refused
        // connection is writable too and yields ECONNREFUSED here.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
        if (soError != 0) return Connected{{}, soError};
    }
    sendAtOnce(fd);
    return Connected{std::move(s), 0};
}

IoOutcome sendAll(const Socket& s, std::span<const uint8_t> bytes, Clock::time_point deadline,
                  const WakeSignal* wake) {
    const int fd = s.state().fd;
    // Counts across partial sends: if 200 of 300 bytes go, the next send starts at offset 200 with
    // 100 left, and a timeout then reports 200. An empty span returns Ok without a send.
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error value, not a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        const int err = errno;
        if (n < 0 && err != EAGAIN && err != EINTR) {
            const bool gone = err == EPIPE || err == ECONNRESET;
            return IoOutcome{gone ? IoStatus::Closed : IoStatus::Failed, done, err};
        }
        // Reached when the send buffer is full or a signal interrupted the send; the same deadline
        // covers all rounds.
        const WaitOutcome w = waitFor(fd, POLLOUT, deadline, wake);
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, done, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, done, w.error};
    }
    return IoOutcome{IoStatus::Ok, done, 0};
}

IoOutcome receiveSome(const Socket& s, std::vector<uint8_t>& out, size_t max,
                      Clock::time_point deadline, const WakeSignal* wake) {
    const int fd = s.state().fd;
    for (;;) {
        // Wait first: right after a request nothing has arrived yet, so a recv would only say
        // EAGAIN.
        const WaitOutcome w = waitFor(fd, POLLIN, deadline, wake);
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, 0, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, 0, w.error};
        const size_t old = out.size();
        // Grows out so recv can write behind the bytes already there, then trims it to what came:
        // with 10 held, max 256 and 8 received, the size goes 10, 266, 18. max must be above 0,
        // since a zero-length recv returns 0, which reads as Closed.
        out.resize(old + max);
        const ssize_t n = ::recv(fd, out.data() + old, max, 0);
        const int err = errno;
        out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n > 0) return IoOutcome{IoStatus::Ok, static_cast<size_t>(n), 0};
        if (n == 0) return IoOutcome{IoStatus::Closed, 0, 0};
        if (err == ECONNRESET) return IoOutcome{IoStatus::Closed, 0, err};
        // Readiness with nothing to read, or an interrupted recv, goes round again with out back
        // at its old size.
        if (err != EAGAIN && err != EINTR) return IoOutcome{IoStatus::Failed, 0, err};
    }
}

Socket listenOn(const std::string& host, uint16_t port, int backlog) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE matters only for the null host, where it yields the wildcard address instead of
    // loopback.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) !=
        0) {
        return {};
    }
    Socket listener;
    // The first address that can be bound and listened on wins; the rest are not tried.
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                ai->ai_protocol);
        if (fd < 0) continue;
        Socket s = adopt(fd);
        // A restart on the same port must not wait for the old connections' TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) continue;
        if (::listen(fd, backlog) != 0) continue;
        // Moving s out keeps the descriptor open; on each continue above, s closes it at the end
        // of the iteration.
        listener = std::move(s);
        break;
    }
    ::freeaddrinfo(found);
    return listener;
}

uint16_t localPort(const Socket& s) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(s.state().fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return portOf(addr);
}

Accepted acceptFrom(const Socket& listener, const WakeSignal& wake) {
    const int fd = listener.state().fd;
    // With no deadline, only a connection, the wake or a failure ends this wait.
    const WaitOutcome w = waitFor(fd, POLLIN, Clock::time_point::max(), &wake);
    if (w.result == WaitResult::Woken) return Accepted{{}, WaitResult::Woken, 0};
    if (w.result != WaitResult::Ready) return Accepted{{}, WaitResult::Failed, w.error};
    // Linux does not pass the listener's non-blocking flag on to accepted sockets, so it is
    // requested again.
    const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return Accepted{{}, WaitResult::Failed, errno};
    sendAtOnce(c);
    return Accepted{adopt(c), WaitResult::Ready, 0};
}

LookupResult lookUpHost(const std::string& host, const std::string& service, bool numericHost) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = (numericHost ? AI_NUMERICHOST : 0) | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) return LookupResult{rc, {}};
    // endpointsOf copies the addresses out, so the list can be freed before returning.
    LookupResult r{0, endpointsOf(list)};
    freeaddrinfo(list);
    return r;
}

std::string lookupErrorText(int rc) {
    return gai_strerror(rc);
}

bool isAddressLiteral(const std::string& text) {
    in_addr v4{};
    in6_addr v6{};
    // inet_pton returns 1 only when the whole text parses, and wants all four IPv4 parts: "127.1"
    // is no literal.
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

}  // namespace nivo::modbus
