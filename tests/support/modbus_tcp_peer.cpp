#include "tests/support/modbus_tcp_peer.h"
#include "modbus/words.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace nivo::test {
namespace {

constexpr int kBacklog = 8;
constexpr uint16_t kModbusProtocol = 0;

using modbus::wordAt;

}  // namespace

ScriptedTcpPeer::ScriptedTcpPeer(Loopback where) {
    const bool v6 = where == Loopback::V6;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const int one = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0: the kernel picks a free one.
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    }
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    if (bind(fd, sa, len) != 0 || listen(fd, kBacklog) != 0 || getsockname(fd, sa, &len) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    start([this] { serve(); });
}

ScriptedTcpPeer::~ScriptedTcpPeer() {
    stop();
    if (listenFd_ >= 0) ::close(listenFd_);
}

Bytes ScriptedTcpPeer::frame(const PeerRequest& r, std::span<const uint8_t> pdu) const {
    return modbus::tcpFrame(r.transaction, r.unit, pdu);
}

void ScriptedTcpPeer::serve() {
    while (waitReadable(listenFd_)) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serveConnection(fd, ++connections_);
        ::close(fd);
    }
}

void ScriptedTcpPeer::serveConnection(int fd, size_t connection) {
    for (;;) {
        Bytes head;
        if (!readFull(fd, head, modbus::kMbapSize)) return;
        const uint16_t length = wordAt(head, 4);
        Bytes pdu;
        if (length < 1 || !readFull(fd, pdu, length - 1U)) return;
        PeerRequest r;
        r.connection = connection;
        r.transaction = wordAt(head, 0);
        r.unit = head[6];
        r.pdu = std::move(pdu);
        r.intact = wordAt(head, 2) == kModbusProtocol;
        const PeerReply reply = onRequest(std::move(r));
        const bool written = perform(fd, reply);
        markHandled();
        if (!written || reply.hangUp) return;
    }
}

bool ScriptedTcpPeer::readFull(int fd, Bytes& out, size_t count) const {
    out.resize(count);
    size_t got = 0;
    while (got < count) {
        if (!waitReadable(fd)) return false;
        const ssize_t n = ::recv(fd, out.data() + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the client closed or reset the connection
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace nivo::test
