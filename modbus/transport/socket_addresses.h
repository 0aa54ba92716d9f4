#pragma once
// What POSIX sockets and Winsock read alike out of the system's address structures, written
// once: a getaddrinfo list as endpoints, and the port of a bound socket's address. Only for
// tcp_socket_posix.cpp and tcp_socket_win32.cpp, which include it after their system headers:
// those define the structures and the byte-order call named here.
#include <cstring>
#include <vector>

#include "modbus/transport/tcp_socket.h"

namespace nivo::modbus {

inline std::vector<Endpoint> endpointsOf(const addrinfo* list) {
    std::vector<Endpoint> out;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_addrlen > kSocketAddressSize) continue;
        Endpoint e;
        std::memcpy(e.address.data(), ai->ai_addr, ai->ai_addrlen);
        e.length = static_cast<uint32_t>(ai->ai_addrlen);
        e.family = ai->ai_family;
        out.push_back(e);
    }
    return out;
}

// `addr` a sockaddr_storage as getsockname filled it.
template <typename Storage>
uint16_t portOf(const Storage& addr) {
    if (addr.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
}

}  // namespace nivo::modbus
