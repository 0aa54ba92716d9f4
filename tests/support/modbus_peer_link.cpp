/*
 * Starts a scripted peer on the chosen transport, then builds a client from settings that point at
 * it. The peer comes first because its address exists only once it has been constructed. If it got
 * no line or listener, the link goes back with both pointers null.
 */
#include "tests/support/modbus_peer_link.h"

#include "tests/support/modbus_pty_peer.h"
#include "tests/support/modbus_tcp_peer.h"

namespace nivo::test {

std::string transportName(Transport t) {
    return t == Transport::Rtu ? "Rtu" : "Tcp";
}

PeerLink makePeerLink(Transport t, const LinkOptions& options) {
    PeerLink link;
    if (t == Transport::Rtu) {
        auto peer = std::make_unique<ScriptedPtyPeer>();
        if (!peer->ready()) return link;
        modbus::SerialSettings s;
        s.port = peer->slavePath();
        s.responseTimeout = options.timeout;
        s.baud = options.baud;
        s.parity = options.parity;
        s.retries = options.retries;
        s.settleWindow = options.settleWindow;
        s.adapterLatency = options.adapterLatency;
        link.client = modbus::makeSerialClient(s);
        link.peer = std::move(peer);
        return link;
    }
    auto peer = std::make_unique<ScriptedTcpPeer>();
    if (!peer->listening()) return link;
    modbus::TcpSettings s;
    s.host = "127.0.0.1";
    // Read while `peer` still has its concrete type: `link.peer` is a plain ScriptedPeer, which
    // has no port().
    s.port = peer->port();
    s.timeout = options.timeout;
    s.keepOpenAfterFailure = options.keepOpenAfterFailure;
    s.retries = options.retries;
    link.client = modbus::makeTcpClient(s);
    link.peer = std::move(peer);
    return link;
}

}  // namespace nivo::test
