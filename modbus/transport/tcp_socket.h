#pragma once
// TCP sockets of the platform's own: POSIX sockets (tcp_socket_posix.cpp) or Winsock 2
// (tcp_socket_win32.cpp, which starts Winsock once, on first use). The client's TCP stream, the
// simulator's server and the name look-ups reach the network through here only, so that both
// platforms connect, wait, send and receive alike: non-blocking, against deadlines, and with a
// wake signal, woken at once.
// Thread: a socket is used by one thread at a time; the functions may run on any.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modbus/transport/io_wait.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::modbus {

// A socket address as the platform's sockaddr_storage holds it, without its headers.
inline constexpr size_t kSocketAddressSize = 128;

struct Endpoint {
    alignas(8) std::array<std::byte, kSocketAddressSize> address{};
    uint32_t length = 0;
    int family = 0;
};

// What a name look-up gave: getaddrinfo's return code and, on success, the addresses.
struct LookupResult {
    int rc = 0;
    std::vector<Endpoint> endpoints;
};

class Socket {
public:
    struct State;  // the platform's socket (and on Windows the event its waits use)
    struct Closer {
        void operator()(State* state) const;  // closes the socket
    };

    Socket() = default;
    explicit Socket(State* state) : state_(state) {}

    [[nodiscard]] bool valid() const { return state_ != nullptr; }
    void close() { state_.reset(); }
    [[nodiscard]] State& state() const { return *state_; }

private:
    std::unique_ptr<State, Closer> state_;
};

// A new non-blocking socket connected to `e`, requests sent at once (TCP_NODELAY); or an invalid
// one with `error` ETIMEDOUT when the deadline passed first, ECANCELED when the wake was
// raised, else the errno of the failure.
struct Connected {
    Socket socket;
    int error = 0;
};
[[nodiscard]] Connected connectTo(const Endpoint& e, Clock::time_point deadline,
                                  const WakeSignal* wake = nullptr);

// Sends all of `bytes` unless the deadline passes, the wake is raised (Failed, ECANCELED) or the
// connection fails (Closed when the peer went away). `bytes` in the outcome tells how many went.
[[nodiscard]] IoOutcome sendAll(const Socket& s, std::span<const uint8_t> bytes,
                                Clock::time_point deadline, const WakeSignal* wake = nullptr);
// Appends what has arrived to `out` (at most `max` bytes), waiting until the deadline for the
// first byte: Ok moves at least one byte; TimedOut, nothing came; Closed, the peer closed; Failed
// with the errno (ECANCELED for a raised wake).
[[nodiscard]] IoOutcome receiveSome(const Socket& s, std::vector<uint8_t>& out, size_t max,
                                    Clock::time_point deadline, const WakeSignal* wake = nullptr);

// Listens on `host`:`port` (no host: every address; port 0: a free one), so that a server
// stopped and started again gets its port back at once; an invalid socket on failure.
[[nodiscard]] Socket listenOn(const std::string& host, uint16_t port, int backlog);
// The port a socket is bound to; 0 when it cannot be told.
[[nodiscard]] uint16_t localPort(const Socket& s);

// The next connection to `listener`, waited for until `wake` is raised: Ready with the new
// socket (non-blocking, TCP_NODELAY); Woken; or Failed with the errno: EAGAIN, EWOULDBLOCK,
// EINTR or ECONNABORTED when there was nothing to take after all (a client that gave up), EMFILE
// when out of descriptors; the caller decides whether to go on.
struct Accepted {
    Socket socket;
    WaitResult result = WaitResult::Failed;
    int error = 0;
};
[[nodiscard]] Accepted acceptFrom(const Socket& listener, const WakeSignal& wake);

// A blocking getaddrinfo of `host` for `service` (a port number as text), for a stream
// socket of any family; with `numericHost`, literals only and no name server asked.
[[nodiscard]] LookupResult lookUpHost(const std::string& host, const std::string& service,
                                      bool numericHost);
// What a non-zero LookupResult::rc means: "Name or service not known".
[[nodiscard]] std::string lookupErrorText(int rc);
// An IPv4 or IPv6 address literal, without brackets.
[[nodiscard]] bool isAddressLiteral(const std::string& text);

}  // namespace nivo::modbus
