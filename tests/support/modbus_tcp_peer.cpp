/*
 * Accepts loopback connections and answers their Modbus TCP requests, all on one thread. A
 * connection is served until the client closes it, the script hangs up, a read or write fails or
 * the peer stops; only then is the next one accepted.
 */
#include "tests/support/modbus_tcp_peer.h"
#include "modbus/words.h"

#include "tests/support/socket_link.h"

namespace nivo::test {
namespace {

constexpr int kBacklog = 8;
constexpr uint16_t kModbusProtocol = 0;

using modbus::wordAt;

}  // namespace

ScriptedTcpPeer::ScriptedTcpPeer(Loopback where) {
    // Port 0: the system picks a free one.
    listener_ = modbus::listenOn(where == Loopback::V6 ? "::1" : "127.0.0.1", 0, kBacklog);
    if (!listener_.valid()) return;
    port_ = modbus::localPort(listener_);
    if (port_ == 0) {
        // Makes listening() false, so a listener with an unknown port looks like one that never
        // opened.
        listener_.close();
        return;
    }
    start([this] { serve(); });
}

ScriptedTcpPeer::~ScriptedTcpPeer() {
    // The thread may be waiting in accept on `listener_`, so it is joined before the socket
    // closes.
    stop();
    listener_.close();
}

Bytes ScriptedTcpPeer::frame(const PeerRequest& r, std::span<const uint8_t> pdu) const {
    return modbus::tcpFrame(r.transaction, r.unit, pdu);
}

void ScriptedTcpPeer::serve() {
    for (;;) {
        modbus::Accepted a = modbus::acceptFrom(listener_, *stopSignal());
        if (a.result == modbus::WaitResult::Woken || stopping()) return;
        if (a.result != modbus::WaitResult::Ready) continue;
        SocketLink connection(std::move(a.socket), stopSignal());
        serveConnection(connection, ++connections_);
    }
}

void ScriptedTcpPeer::serveConnection(modbus::ByteLink& connection, size_t number) {
    for (;;) {
        Bytes head;
        if (!readMore(connection, head, modbus::kMbapSize)) return;
        const uint16_t length = wordAt(head, 4);
        Bytes pdu;
        // The length counts the unit id, already read as head[6], plus the PDU: a length of 6
        // leaves 5 bytes. Zero is refused because the unsigned subtraction would wrap.
        if (length < 1 || !readMore(connection, pdu, length - 1U)) return;
        PeerRequest r;
        r.connection = number;
        r.transaction = wordAt(head, 0);
        r.unit = head[6];
        r.pdu = std::move(pdu);
        r.intact = wordAt(head, 2) == kModbusProtocol;
        const PeerReply reply = onRequest(std::move(r));
        const bool written = perform(connection, reply);
        // Counted even after a failed write, so waitHandled() is released when the client has
        // already gone.
        markHandled();
        if (!written || reply.hangUp) return;
    }
}

}  // namespace nivo::test
