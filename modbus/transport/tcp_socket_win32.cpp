// Winsock 2, started once on first use and left to the process's end. Every socket is
// non-blocking with an event object of its own (WSAEventSelect): each operation is tried first,
// and only when Winsock says it would block is the event waited on, beside the wake signal, until
// the deadline. Trying first matters: Winsock signals FD_READ and FD_WRITE again only after a
// recv or send that would block, and FD_CLOSE only once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "modbus/transport/handle_wait.h"
#include "modbus/transport/socket_addresses.h"
#include "modbus/transport/tcp_socket.h"
#include "modbus/transport/windows_error.h"

namespace nivo::modbus {

static_assert(sizeof(SOCKADDR_STORAGE) == kSocketAddressSize);

struct Socket::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
        if (event != WSA_INVALID_EVENT) ::WSACloseEvent(event);
    }

    SOCKET socket = INVALID_SOCKET;
    WSAEVENT event = WSA_INVALID_EVENT;  // the socket's network events
};

void Socket::Closer::operator()(State* state) const {
    delete state;
}

namespace {

constexpr long kEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE | FD_ACCEPT;

bool winsockReady() {
    static const bool ready = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

int lastSocketErrno() {
    return errnoFromWindows(static_cast<DWORD>(::WSAGetLastError()));
}

// `s` with an event of its own for every network event (which also makes it non-blocking);
// closed and null on failure, with `err` set.
std::unique_ptr<Socket::State> withEvent(SOCKET s, int& err) {
    auto state = std::make_unique<Socket::State>();
    state->socket = s;
    state->event = ::WSACreateEvent();
    if (state->event == WSA_INVALID_EVENT || ::WSAEventSelect(s, state->event, kEvents) != 0) {
        err = lastSocketErrno();
        return nullptr;
    }
    return state;
}

// A new TCP socket of `family`, not inherited by child processes.
std::unique_ptr<Socket::State> newSocket(int family, int& err) {
    if (!winsockReady()) {
        err = ENETDOWN;
        return nullptr;
    }
    const SOCKET s = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        err = lastSocketErrno();
        return nullptr;
    }
    return withEvent(s, err);
}

// Requests are small and each waits for its answer: send them at once.
void sendAtOnce(SOCKET s) {
    const BOOL on = TRUE;
    (void)::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

struct NetWait {
    WaitResult result = WaitResult::Failed;
    WSANETWORKEVENTS seen{};
    int error = 0;  // errno when Failed
};

// Waits for network events on the socket (or the wake) until the deadline; Ready once any
// happened, with what they were.
NetWait waitNet(const Socket::State& st, Clock::time_point deadline, const WakeSignal* wake) {
    const WaitResult r =
        waitForHandles(st.event, wake != nullptr ? wake->handle() : nullptr, deadline);
    if (r == WaitResult::Woken || (wake != nullptr && wake->raised())) {
        return NetWait{WaitResult::Woken, {}, ECANCELED};
    }
    if (r != WaitResult::Ready) {
        return NetWait{r, {}, r == WaitResult::Failed ? errnoFromWindows(::GetLastError()) : 0};
    }
    NetWait w{WaitResult::Ready, {}, 0};
    if (::WSAEnumNetworkEvents(st.socket, st.event, &w.seen) != 0) {
        return NetWait{WaitResult::Failed, {}, lastSocketErrno()};
    }
    return w;
}

bool wouldBlock(int wsa) {
    return wsa == WSAEWOULDBLOCK || wsa == WSAEINTR || wsa == WSAEINPROGRESS;
}

IoStatus statusOf(const NetWait& w) {
    return w.result == WaitResult::TimedOut ? IoStatus::TimedOut : IoStatus::Failed;
}

}  // namespace

Connected connectTo(const Endpoint& e, Clock::time_point deadline, const WakeSignal* wake) {
    int err = 0;
    auto st = newSocket(e.family, err);
    if (!st) return Connected{{}, err};
    if (::connect(st->socket, reinterpret_cast<const sockaddr*>(e.address.data()),
                  static_cast<int>(e.length)) != 0) {
        const int wsa = ::WSAGetLastError();
        if (!wouldBlock(wsa)) return Connected{{}, errnoFromWindows(static_cast<DWORD>(wsa))};
        for (;;) {
            const NetWait w = waitNet(*st, deadline, wake);
            if (w.result == WaitResult::TimedOut) return Connected{{}, ETIMEDOUT};
            if (w.result != WaitResult::Ready) return Connected{{}, w.error};
            if ((w.seen.lNetworkEvents & FD_CONNECT) == 0) continue;
            const int code = w.seen.iErrorCode[FD_CONNECT_BIT];
            if (code != 0) return Connected{{}, errnoFromWindows(static_cast<DWORD>(code))};
            break;
        }
    }
    sendAtOnce(st->socket);
    return Connected{Socket(st.release()), 0};
}

IoOutcome sendAll(const Socket& s, std::span<const uint8_t> bytes, Clock::time_point deadline,
                  const WakeSignal* wake) {
    const Socket::State& st = s.state();
    size_t done = 0;
    while (done < bytes.size()) {
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, INT_MAX));
        const int n =
            ::send(st.socket, reinterpret_cast<const char*>(bytes.data() + done), chunk, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        const int wsa = ::WSAGetLastError();
        if (!wouldBlock(wsa)) {
            const int err = errnoFromWindows(static_cast<DWORD>(wsa));
            const bool gone = err == EPIPE || err == ECONNRESET || err == ECONNABORTED;
            return IoOutcome{gone ? IoStatus::Closed : IoStatus::Failed, done, err};
        }
        const NetWait w = waitNet(st, deadline, wake);
        if (w.result != WaitResult::Ready) return IoOutcome{statusOf(w), done, w.error};
    }
    return IoOutcome{IoStatus::Ok, done, 0};
}

IoOutcome receiveSome(const Socket& s, std::vector<uint8_t>& out, size_t max,
                      Clock::time_point deadline, const WakeSignal* wake) {
    const Socket::State& st = s.state();
    for (;;) {
        // A raised wake outweighs bytes that are there, as on POSIX.
        if (wake != nullptr && wake->raised()) return IoOutcome{IoStatus::Failed, 0, ECANCELED};
        const size_t old = out.size();
        const int want = static_cast<int>(std::min<size_t>(max, INT_MAX));
        out.resize(old + static_cast<size_t>(want));
        const int n = ::recv(st.socket, reinterpret_cast<char*>(out.data() + old), want, 0);
        const int wsa = n < 0 ? ::WSAGetLastError() : 0;
        out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n > 0) return IoOutcome{IoStatus::Ok, static_cast<size_t>(n), 0};
        if (n == 0) return IoOutcome{IoStatus::Closed, 0, 0};
        if (wsa == WSAECONNRESET || wsa == WSAECONNABORTED) {
            return IoOutcome{IoStatus::Closed, 0, errnoFromWindows(static_cast<DWORD>(wsa))};
        }
        if (!wouldBlock(wsa)) {
            return IoOutcome{IoStatus::Failed, 0, errnoFromWindows(static_cast<DWORD>(wsa))};
        }
        const NetWait w = waitNet(st, deadline, wake);
        if (w.result != WaitResult::Ready) return IoOutcome{statusOf(w), 0, w.error};
    }
}

Socket listenOn(const std::string& host, uint16_t port, int backlog) {
    if (!winsockReady()) return {};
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
    Socket listener;
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        int err = 0;
        auto st = newSocket(ai->ai_family, err);
        if (!st) continue;
        // Windows takes a port back at once even with old connections in TIME_WAIT; what it must
        // not do is let another program bind the port beside us (SO_REUSEADDR would).
        const BOOL on = TRUE;
        (void)::setsockopt(st->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                           reinterpret_cast<const char*>(&on), sizeof on);
        if (::bind(st->socket, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) continue;
        if (::listen(st->socket, backlog) != 0) continue;
        listener = Socket(st.release());
        break;
    }
    ::freeaddrinfo(found);
    return listener;
}

uint16_t localPort(const Socket& s) {
    SOCKADDR_STORAGE addr{};
    int len = sizeof addr;
    if (::getsockname(s.state().socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return portOf(addr);
}

Accepted acceptFrom(const Socket& listener, const WakeSignal& wake) {
    const Socket::State& st = listener.state();
    for (;;) {
        if (wake.raised()) return Accepted{{}, WaitResult::Woken, 0};
        const SOCKET c = ::accept(st.socket, nullptr, nullptr);
        if (c != INVALID_SOCKET) {
            // The new socket came with the listener's event; it gets one of its own.
            int err = 0;
            auto accepted = withEvent(c, err);
            if (!accepted) {
                ::closesocket(c);
                return Accepted{{}, WaitResult::Failed, err};
            }
            sendAtOnce(c);
            return Accepted{Socket(accepted.release()), WaitResult::Ready, 0};
        }
        const int wsa = ::WSAGetLastError();
        if (!wouldBlock(wsa)) {
            return Accepted{{}, WaitResult::Failed, errnoFromWindows(static_cast<DWORD>(wsa))};
        }
        const NetWait w = waitNet(st, Clock::time_point::max(), &wake);
        if (w.result == WaitResult::Woken) return Accepted{{}, WaitResult::Woken, 0};
        if (w.result != WaitResult::Ready) return Accepted{{}, WaitResult::Failed, w.error};
    }
}

LookupResult lookUpHost(const std::string& host, const std::string& service, bool numericHost) {
    if (!winsockReady()) return LookupResult{WSANOTINITIALISED, {}};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = (numericHost ? AI_NUMERICHOST : 0) | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) return LookupResult{rc, {}};
    LookupResult r{0, endpointsOf(list)};
    ::freeaddrinfo(list);
    return r;
}

std::string lookupErrorText(int rc) {
    // getaddrinfo's codes are Winsock's own (EAI_NONAME is WSAHOST_NOT_FOUND).
    return windowsErrorText(static_cast<DWORD>(rc));
}

bool isAddressLiteral(const std::string& text) {
    if (!winsockReady()) return false;
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

}  // namespace nivo::modbus
