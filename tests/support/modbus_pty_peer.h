#pragma once
// The scripted peer as a Modbus RTU station behind a pseudo-terminal: the client opens
// slavePath() like a serial port, the peer answers on the master side.
#include <string>

#include "tests/support/modbus_scripted_peer.h"

namespace nivo::test {

class ScriptedPtyPeer final : public ScriptedPeer {
public:
    ScriptedPtyPeer();
    ~ScriptedPtyPeer() override;

    [[nodiscard]] bool ready() const { return masterFd_ >= 0; }
    [[nodiscard]] const std::string& slavePath() const { return slavePath_; }
    [[nodiscard]] Bytes frame(const PeerRequest& r, std::span<const uint8_t> pdu) const override;

private:
    void serve();
    // Reads one request frame; false when stopping or the pty failed.
    [[nodiscard]] bool readRequest(Bytes& frame);
    [[nodiscard]] bool readMore(Bytes& frame, size_t total);

    int masterFd_ = -1;
    // Held open so the master never sees a hang-up while no client has the port open.
    int slaveFd_ = -1;
    std::string slavePath_;
};

}  // namespace nivo::test
