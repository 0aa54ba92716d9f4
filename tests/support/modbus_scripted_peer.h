#pragma once
// A Modbus peer for client tests whose every answer the test scripts: correct replies, broken
// ones, late ones, none. It runs on its own thread, talks over a real socket or serial line (a
// pty; on Windows a COM port pair), and keeps a record of every request it received, so tests
// assert on what the client actually sent.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "modbus/frame_codec.h"
#include "modbus/transport/byte_link.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::test {

using modbus::Bytes;
using Millis = std::chrono::milliseconds;

struct PeerRequest {
    size_t index = 0;          // 0-based, over the life of the peer
    size_t connection = 0;     // TCP: 1 for the first accepted connection; RTU: 0
    uint16_t transaction = 0;  // TCP only
    uint8_t unit = 0;
    Bytes pdu;            // function code and data
    bool intact = false;  // CRC (RTU) or MBAP protocol and length (TCP) were right
};

// What the peer does about one request. No writes means silence.
struct PeerReply {
    std::vector<Bytes> writes;  // written one after another
    Millis delay{0};            // before the first write
    Millis pause{0};            // between writes
    bool hangUp = false;        // TCP: close the connection after the writes
};

using PeerScript = std::function<PeerReply(const PeerRequest&)>;

// The word a well-behaved peer returns at register offset `i` for its request number `index`:
// every answer differs from the one before, so a stale answer can't pass for a fresh one.
[[nodiscard]] uint16_t peerWord(size_t index, size_t i);
[[nodiscard]] std::vector<uint16_t> peerWords(size_t index, size_t count);
// The PDU of a correct answer: the words above for a read, the echo for a write.
[[nodiscard]] Bytes goodReplyPdu(const PeerRequest& r);

class ScriptedPeer {
public:
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    virtual ~ScriptedPeer();

    // Replaces the script; until then, and for a null script, every request gets a correct answer.
    void setScript(PeerScript script);
    [[nodiscard]] std::vector<PeerRequest> requests() const;
    [[nodiscard]] size_t requestCount() const;
    // Waits until `count` requests have been received and their replies written (or the limit).
    [[nodiscard]] bool waitHandled(size_t count, Millis limit) const;

    // The reply frame for `pdu` as this transport sends it to `r`.
    [[nodiscard]] virtual Bytes frame(const PeerRequest& r, std::span<const uint8_t> pdu) const = 0;
    [[nodiscard]] PeerReply answer(const PeerRequest& r) const {
        return PeerReply{{frame(r, goodReplyPdu(r))}, {}, {}, false};
    }

protected:
    ScriptedPeer();
    // Derived classes start the serving loop once their descriptors exist, and call stop() in
    // their destructor, before the descriptors go.
    void start(std::function<void()> loop);
    void stop();

    // For the serving thread.
    [[nodiscard]] PeerReply onRequest(PeerRequest r);
    void markHandled();
    [[nodiscard]] bool stopping() const { return stop_->raised(); }
    // Raised by stop(): the waits of the peer's lines end on it.
    [[nodiscard]] std::shared_ptr<const modbus::WakeSignal> stopSignal() const { return stop_; }
    // Reads from `line` until `frame` holds `total` bytes; false when stopping or the line
    // failed or closed.
    [[nodiscard]] bool readMore(modbus::ByteLink& line, Bytes& frame, size_t total) const;
    // Sleeps for `d` unless the peer is stopping; false when stopping.
    [[nodiscard]] bool pause(Millis d) const;
    // Carries out the writes of `reply` on `line`; false when stopping or a write failed.
    [[nodiscard]] bool perform(modbus::ByteLink& line, const PeerReply& reply) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable handledChanged_;
    PeerScript script_;
    std::vector<PeerRequest> requests_;
    size_t handled_ = 0;
    std::shared_ptr<modbus::WakeSignal> stop_ = std::make_shared<modbus::WakeSignal>();
    std::thread thread_;
};

}  // namespace nivo::test
