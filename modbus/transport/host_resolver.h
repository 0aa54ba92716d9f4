#pragma once
// Turns the host text the user typed into socket addresses. The text goes to name resolution
// only: it is never run, opened or interpreted in any other way, and text that cannot be a host
// name or address literal is refused before any look-up.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "modbus/result.h"
#include "modbus/transport/io_wait.h"
#include "modbus/transport/tcp_socket.h"

namespace nivo::modbus {

// A blocking name look-up of `host` for `service` (a port number as text).
using LookupFunction =
    std::function<LookupResult(const std::string& host, const std::string& service)>;

struct PendingLookup;

// Resolves for one link. Host names, IPv4 literals and IPv6 literals (bare or in brackets).
// getaddrinfo has no time-out of its own, so a name look-up runs on a thread of its own that
// may outlive the caller's deadline; a look-up not finished by then is reported as a time-out.
// At most one look-up per resolver is ever outstanding: a resolve while the last one still
// runs waits on that one (for the same host and port; its result is used when it comes) or is
// refused (for another), so that a name server that hangs can't pile up threads.
// Thread: one thread at a time (the owning link serializes its callers).
class HostResolver {
public:
    // `lookUp` stands in for getaddrinfo in tests; by default the system's resolver.
    explicit HostResolver(LookupFunction lookUp = {});
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    [[nodiscard]] std::variant<std::vector<Endpoint>, Error> resolve(const std::string& host,
                                                                     int port,
                                                                     Clock::time_point deadline);

private:
    LookupFunction lookUp_;
    std::shared_ptr<PendingLookup> pending_;  // the look-up started last, until its result is used
};

// "host:port", with brackets around IPv6 literals, for messages.
[[nodiscard]] std::string hostPortText(const std::string& host, int port);

}  // namespace nivo::modbus
