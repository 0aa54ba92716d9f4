#pragma once
// Raw Modbus peers for the simulator's tests: a TCP socket on 127.0.0.1 and the client's end of a
// serial line (the slave of the station's pty; on Windows the client's port of the COM pair),
// sending frames built with the codec and reading back exactly the bytes that arrive. They
// deliberately know nothing of the program's Modbus client, only of the byte streams under it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modbus/frame_codec.h"
#include "modbus/transport/byte_link.h"
#include "sim/station.h"

namespace nivo::sim::test {

using modbus::Bytes;

// Long enough for a loaded sanitizer build, only ever waited out when a test already fails.
inline constexpr std::chrono::milliseconds kDeadline{5000};

enum class Wire { Tcp, Rtu };

[[nodiscard]] std::string wireName(Wire w);

// What came back: the bytes, and whether the peer closed the connection.
struct Received {
    Bytes bytes;
    bool closed = false;
};

class Peer {
public:
    virtual ~Peer();
    // Frames `pdu` for `unit` and sends it.
    void send(uint8_t unit, const Bytes& pdu);
    // Sends `bytes` as they are.
    void sendRaw(const Bytes& bytes);
    // The bytes a reply to the request sent last would consist of, carrying `unit` and `pdu`.
    [[nodiscard]] virtual Bytes replyFrame(uint8_t unit, const Bytes& pdu) const = 0;
    // Reads until `done` says so, the peer closes, or the deadline passes.
    [[nodiscard]] Received readUntil(const std::function<bool(const Bytes&)>& done,
                                     std::chrono::milliseconds deadline = kDeadline);
    // Reads one whole reply frame (its length judged from its header) and returns its PDU once
    // the framing (CRC or MBAP) checks out; nullopt on a closed peer, a deadline or bad framing.
    [[nodiscard]] std::optional<Bytes> readReplyPdu();
    // Sends a request and reads its reply, checked against the request.
    [[nodiscard]] modbus::RequestResult ask(uint8_t unit, const modbus::EncodedRequest& req);

protected:
    // `hold` keeps a serial line the test's while the peer lives.
    explicit Peer(std::unique_ptr<modbus::ByteLink> line, std::shared_ptr<void> hold = nullptr)
        : hold_(std::move(hold)), line_(std::move(line)) {}
    [[nodiscard]] virtual Bytes frame(uint8_t unit, const Bytes& pdu) = 0;
    // The length of the reply frame that `head` starts, nullopt while it can't be told.
    [[nodiscard]] virtual std::optional<size_t> replyLength(const Bytes& head) const = 0;
    [[nodiscard]] virtual std::optional<Bytes> pduOf(const Bytes& frame) const = 0;

private:
    // The hold first, so that it goes last: the line is closed before the pair is let go.
    std::shared_ptr<void> hold_;
    std::unique_ptr<modbus::ByteLink> line_;
};

[[nodiscard]] std::unique_ptr<Peer> connectTcp(uint16_t port);
// The client's end of a serial line the station serves: a pty's slave path (or a COM port).
[[nodiscard]] std::unique_ptr<Peer> openPtyPeer(const std::string& path,
                                                std::shared_ptr<void> hold = nullptr);
// Starts serving on `wire` and connects a peer to it (RTU: on a pty of the station's, or on
// Windows on the COM pair the tests are given, held by the peer). The station must outlive the
// peer: a peer that holds the pair stops the station's serial line when it goes, before it lets
// the pair go, so that the next test finds both ports free.
[[nodiscard]] std::unique_ptr<Peer> attach(Station& station, Wire wire);

// For the peers: the client's end of the serial line at `path`, opened as it is, with nothing
// set (peers_posix.cpp: the pty's slave; peers_win32.cpp: a COM port).
[[nodiscard]] std::unique_ptr<modbus::ByteLink> openClientEnd(const std::string& path);

// Request PDUs.
[[nodiscard]] modbus::EncodedRequest readRequest(uint16_t start, uint16_t count);
[[nodiscard]] modbus::EncodedRequest writeRequest(uint16_t start, std::vector<uint16_t> words);
// A request of raw bytes, for what the codec refuses to build.
[[nodiscard]] modbus::EncodedRequest rawRequest(Bytes pdu);

// Words of a read, or the exception code, as one comparable value.
struct Answer {
    std::vector<uint16_t> words;
    int exception = 0;  // 0: none
    bool operator==(const Answer&) const = default;
};
[[nodiscard]] std::optional<Answer> answerOf(const modbus::RequestResult& r);
void PrintTo(const Answer& a, std::ostream* os);

// Counts of open descriptors (handles on Windows) and threads of this process.
[[nodiscard]] size_t openFdCount();
[[nodiscard]] size_t threadCount();
// The calling thread's id, and whether the thread of that id has left the count above. A joined
// thread's entry in /proc/self/task can outlive the join for a moment (the kernel lets the
// joiner go before it has reaped the thread); on Windows a joined thread has left at once.
[[nodiscard]] unsigned long currentThreadId();
[[nodiscard]] bool threadLeft(unsigned long id);

}  // namespace nivo::sim::test
