/*
 * Answers Modbus RTU requests at the station's end of a serial pair, on a thread the constructor
 * starts only if the pair opened. Each pass reads one frame, checks its CRC, gets the reply from
 * the script and writes it, until stop() or a line failure ends the loop. RTU frames carry no
 * overall length, so the reader works out where one ends from its function code.
 */
#include "tests/support/modbus_pty_peer.h"

namespace nivo::test {
namespace {

constexpr size_t kReadRequestSize = 8;  // unit, 0x03, start, count, CRC
constexpr size_t kWriteHeaderSize = 7;  // unit, 0x10, start, count, byte count
constexpr size_t kByteCountAt = 6;

}  // namespace

ScriptedPtyPeer::ScriptedPtyPeer() {
    std::optional<SerialPair> pair = openSerialPair(stopSignal());
    if (!pair) return;
    line_ = std::move(pair->stationEnd);
    slavePath_ = std::move(pair->clientPort);
    hold_ = std::move(pair->hold);
    start([this] { serve(); });
}

// The thread uses `line_`, so it is joined first. The line is closed by hand because `hold_` is
// declared last and would otherwise be released before it.
ScriptedPtyPeer::~ScriptedPtyPeer() {
    stop();
    line_.reset();
}

Bytes ScriptedPtyPeer::frame(const PeerRequest& r, std::span<const uint8_t> pdu) const {
    return modbus::rtuFrame(r.unit, pdu);
}

void ScriptedPtyPeer::serve() {
    Bytes frame;
    while (readRequest(frame)) {
        PeerRequest r;
        r.unit = frame[0];
        r.pdu.assign(frame.begin() + 1, frame.end() - modbus::kRtuCrcSize);
        const size_t body = frame.size() - modbus::kRtuCrcSize;
        const uint16_t crc = modbus::crc16(std::span(frame).first(body));
        // The CRC travels low byte first. A mismatch is only recorded: the script still gets the
        // request.
        r.intact = frame[body] == (crc & 0xFF) && frame[body + 1] == (crc >> 8);
        const PeerReply reply = onRequest(std::move(r));
        if (!perform(*line_, reply)) return;
        markHandled();
    }
}

bool ScriptedPtyPeer::readRequest(Bytes& frame) {
    frame.clear();
    if (!readMore(*line_, frame, 2)) return false;
    if (frame[1] == modbus::kFnWriteMultipleRegisters) {
        if (!readMore(*line_, frame, kWriteHeaderSize)) return false;
        // Writing two registers gives a byte count of 4, so the frame is 7 + 4 + 2 = 13 bytes.
        return readMore(*line_, frame,
                        kWriteHeaderSize + frame[kByteCountAt] + modbus::kRtuCrcSize);
    }
    // The client sends nothing but 0x03 and 0x10.
    return readMore(*line_, frame, kReadRequestSize);
}

}  // namespace nivo::test
