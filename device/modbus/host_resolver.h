#pragma once
// Turns the host text the user typed into socket addresses. The text goes to name resolution
// only: it is never run, opened or interpreted in any other way, and text that cannot be a host
// name or address literal is refused before any look-up.
#include <sys/socket.h>

#include <string>
#include <variant>
#include <vector>

#include "device/modbus/io_wait.h"
#include "device/modbus/result.h"

namespace nivo::modbus {

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

// Host names, IPv4 literals and IPv6 literals (bare or in brackets). A look-up that has not
// finished by the deadline is abandoned and reported as a time-out.
[[nodiscard]] std::variant<std::vector<Endpoint>, Error> resolveHost(const std::string& host,
                                                                     int port,
                                                                     Clock::time_point deadline);

// "host:port", with brackets around IPv6 literals, for messages.
[[nodiscard]] std::string hostPortText(const std::string& host, int port);

}  // namespace nivo::modbus
