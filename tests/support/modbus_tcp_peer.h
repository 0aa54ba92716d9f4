#pragma once
// The scripted peer as a Modbus TCP server on a free loopback port (127.0.0.1 or ::1), one
// connection at a time.
#include "modbus/transport/tcp_socket.h"
#include "tests/support/modbus_scripted_peer.h"

namespace nivo::test {

enum class Loopback { V4, V6 };

class ScriptedTcpPeer final : public ScriptedPeer {
public:
    explicit ScriptedTcpPeer(Loopback where = Loopback::V4);
    ~ScriptedTcpPeer() override;

    [[nodiscard]] bool listening() const { return listener_.valid(); }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] size_t connections() const { return connections_.load(); }
    [[nodiscard]] Bytes frame(const PeerRequest& r, std::span<const uint8_t> pdu) const override;

private:
    void serve();
    void serveConnection(modbus::ByteLink& connection, size_t number);

    modbus::Socket listener_;
    int port_ = 0;
    std::atomic<size_t> connections_{0};
};

}  // namespace nivo::test
