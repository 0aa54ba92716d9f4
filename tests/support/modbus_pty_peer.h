#pragma once
// The scripted peer as a Modbus RTU station at the far end of a serial line: the client opens
// slavePath() like a serial port, the peer answers on the other end. The line is a pty of the
// peer's own, or on Windows the COM pair the tests are given (serial_pair.h).
#include <memory>
#include <string>

#include "modbus/client.h"
#include "tests/support/modbus_scripted_peer.h"
#include "tests/support/serial_pair.h"

namespace nivo::test {

class ScriptedPtyPeer final : public ScriptedPeer {
public:
    ScriptedPtyPeer();
    ~ScriptedPtyPeer() override;

    [[nodiscard]] bool ready() const { return line_ != nullptr; }
    [[nodiscard]] const std::string& slavePath() const { return slavePath_; }
    [[nodiscard]] Bytes frame(const PeerRequest& r, std::span<const uint8_t> pdu) const override;

private:
    void serve();
    // Reads one request frame; false when stopping or the line failed.
    [[nodiscard]] bool readRequest(Bytes& frame);

    std::unique_ptr<modbus::ByteLink> line_;  // the station's end
    std::string slavePath_;
    PairHold hold_;
};

// A client's settings for the peer's line, with a short time-out.
[[nodiscard]] inline modbus::SerialSettings settingsFor(const ScriptedPtyPeer& peer) {
    modbus::SerialSettings s;
    s.port = peer.slavePath();
    s.responseTimeout = modbus::Seconds{0.3};
    return s;
}

}  // namespace nivo::test
