#pragma once
// A scripted peer and a client of ours connected to it, over either transport, so that one test
// body covers RTU and TCP.
#include <memory>
#include <string>

#include "modbus/client.h"
#include "tests/support/modbus_scripted_peer.h"

namespace nivo::test {

enum class Transport { Rtu, Tcp };

[[nodiscard]] std::string transportName(Transport t);

struct LinkOptions {
    modbus::Seconds timeout{0.3};
    int retries = 0;
    bool keepOpenAfterFailure = true;  // TCP
    int baud = 19200;                  // RTU
    modbus::Parity parity = modbus::Parity::Even;
    modbus::Seconds settleWindow{0.2};      // RTU
    modbus::Seconds adapterLatency{0.016};  // RTU
};

struct PeerLink {
    std::unique_ptr<ScriptedPeer> peer;  // null when the pty or socket could not be made
    std::unique_ptr<modbus::ModbusClient> client;
};

// The client is created, not opened.
[[nodiscard]] PeerLink makePeerLink(Transport t, const LinkOptions& options = {});

}  // namespace nivo::test
