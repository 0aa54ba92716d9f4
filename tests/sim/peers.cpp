/*
 * Carries on a raw Modbus conversation from the client's side. A PDU goes out through send,
 * wrapped by the subclass in an MBAP header or in an address and CRC; the answer is gathered by
 * readUntil until its length is known, then stripped back to a PDU and parsed against the request.
 * The base class owns the byte stream, the subclasses the framing. Requests and replies are meant
 * to alternate, because the TCP side matches a reply to the number of the frame it sent last.
 * attach starts the station on a wire and returns the peer that fits it.
 */
#include "tests/sim/peers.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "modbus/transport/tcp_stream.h"
#include "tests/support/serial_pair.h"

namespace nivo::sim::test {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
// The most one readSome call is asked for; a longer reply takes more rounds of readUntil.
constexpr size_t kChunk = 512;

// The peers only ever see requests they built themselves; a codec refusal is a broken test.
modbus::EncodedRequest unwrap(std::variant<modbus::EncodedRequest, modbus::Error> r) {
    // Thrown here to keep the codec's own message: std::get on the wrong alternative would raise a
    // bare bad_variant_access.
    if (auto* e = std::get_if<modbus::Error>(&r)) throw std::invalid_argument(e->message);
    return std::get<modbus::EncodedRequest>(std::move(r));
}

class TcpPeer final : public Peer {
public:
    explicit TcpPeer(std::unique_ptr<modbus::ByteLink> line) : Peer(std::move(line)) {}

    Bytes replyFrame(uint8_t unit, const Bytes& pdu) const override {
        // Reuses the current number without advancing it, so the frame matches the request already
        // sent.
        return modbus::tcpFrame(transaction_, unit, pdu);
    }

protected:
    Bytes frame(uint8_t unit, const Bytes& pdu) override {
        // Incremented before use: the first request carries 1, and transaction_ then holds the
        // number pduOf expects back. After 65535 it wraps to 0.
        return modbus::tcpFrame(++transaction_, unit, pdu);
    }
    std::optional<size_t> replyLength(const Bytes& head) const override {
        if (head.size() < modbus::kMbapSize) return std::nullopt;
        const auto h = modbus::parseMbap(std::span(head).first<modbus::kMbapSize>());
        // The MBAP length counts the unit id, which is also the header's last byte, hence the
        // minus one. A one-register read has a 4-byte PDU and length 5: 7 - 1 + 5 = 11 bytes.
        return modbus::kMbapSize - 1 + h.length;
    }
    std::optional<Bytes> pduOf(const Bytes& f) const override {
        // Needs a complete header; readReplyPdu gets here only after replyLength has found one.
        const auto h = modbus::parseMbap(std::span(f).first<modbus::kMbapSize>());
        if (h.transaction != transaction_ || h.protocol != 0) return std::nullopt;
        return Bytes(f.begin() + modbus::kMbapSize, f.end());
    }

private:
    uint16_t transaction_ = 0;
};

class SerialPeer final : public Peer {
public:
    SerialPeer(std::unique_ptr<modbus::ByteLink> line, std::shared_ptr<void> hold)
        : Peer(std::move(line), std::move(hold)) {}

    Bytes replyFrame(uint8_t unit, const Bytes& pdu) const override {
        return modbus::rtuFrame(unit, pdu);
    }

protected:
    Bytes frame(uint8_t unit, const Bytes& pdu) override { return modbus::rtuFrame(unit, pdu); }
    std::optional<size_t> replyLength(const Bytes& head) const override {
        return modbus::rtuReplyLength(head);
    }
    std::optional<Bytes> pduOf(const Bytes& f) const override {
        const size_t body = f.size() - modbus::kRtuCrcSize;
        // RTU sends the CRC low byte first: 0x12 0x34 on the wire is 0x3412.
        const uint16_t crc = static_cast<uint16_t>(f[body] | (f[body + 1] << 8));
        if (modbus::crc16(std::span(f).first(body)) != crc) return std::nullopt;
        // Drops the address and the CRC: in a 7-byte reply body is 5, and bytes 1 to 4 are the
        // PDU.
        return Bytes(f.begin() + 1, f.begin() + static_cast<std::ptrdiff_t>(body));
    }
};

}  // namespace

std::string wireName(Wire w) {
    return w == Wire::Tcp ? "Tcp" : "Rtu";
}

Peer::~Peer() = default;

void Peer::send(uint8_t unit, const Bytes& pdu) {
    sendRaw(frame(unit, pdu));
}

void Peer::sendRaw(const Bytes& bytes) {
    // A write to a closed connection shows up as the end in the read that follows.
    [[maybe_unused]] const modbus::IoOutcome r =
        line_->writeAll(bytes, std::chrono::steady_clock::now() + kDeadline);
}

Received Peer::readUntil(const std::function<bool(const Bytes&)>& done,
                         std::chrono::milliseconds deadline) {
    Received r;
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The predicate is asked before the first read, on no bytes at all. The end time is fixed
    // above, so bytes that trickle in don't extend it.
    while (!done(r.bytes)) {
        const modbus::IoOutcome got = line_->readSome(r.bytes, kChunk, end);
        if (got.status == modbus::IoStatus::Ok) continue;
        // closed stays false here, which lets a test tell a silent station from one that hung up.
        if (got.status == modbus::IoStatus::TimedOut) break;
        r.closed = true;  // the end of a socket, EIO on a pty whose master is gone
        break;
    }
    return r;
}

std::optional<Bytes> Peer::readReplyPdu() {
    const Received r = readUntil([&](const Bytes& b) {
        const auto len = replyLength(b);
        return len && b.size() >= *len;
    });
    const auto len = replyLength(r.bytes);
    // The loop stops at "at least" the length, this asks for exactly it: 13 bytes where the header
    // promised 11 are refused, not cut.
    if (!len || r.bytes.size() != *len) return std::nullopt;
    return pduOf(r.bytes);
}

modbus::RequestResult Peer::ask(uint8_t unit, const modbus::EncodedRequest& req) {
    send(unit, req.pdu);
    const auto pdu = readReplyPdu();
    if (!pdu) return modbus::Error{modbus::ErrorKind::NoReply, "no well-framed reply"};
    return modbus::parseReplyPdu(req, *pdu);
}

std::unique_ptr<Peer> connectTcp(uint16_t port) {
    auto stream = std::make_unique<modbus::TcpStream>(kLoopback, port);
    // open returns an error or nothing, so a true value means it failed.
    if (stream->open(std::chrono::steady_clock::now() + kDeadline)) return nullptr;
    return std::make_unique<TcpPeer>(std::move(stream));
}

std::unique_ptr<Peer> openPtyPeer(const std::string& path, std::shared_ptr<void> hold) {
    std::unique_ptr<modbus::ByteLink> line = openClientEnd(path);
    if (!line) return nullptr;
    return std::make_unique<SerialPeer>(std::move(line), std::move(hold));
}

std::unique_ptr<Peer> attach(Station& station, Wire wire) {
    if (wire == Wire::Tcp) {
        const uint16_t port = station.listenTcp();
        return port == 0 ? nullptr : connectTcp(port);
    }
    nivo::test::PairHold pair;
    // pair may stay empty; the peer then gets a null hold.
    const std::string path = nivo::test::serveOverSerial(station, pair);
    if (path.empty()) return nullptr;
    // The station serves the pair's far end for as long as it lives, and it lives longer than
    // the peer: the pair is let go only once the station has closed that end too.
    nivo::test::PairHold hold;
    if (pair) {
        // The pointer doesn't own the station; its deleter does the work. With the peer's member
        // order the client's end closes first, then the station's, and the pair goes last.
        hold = nivo::test::PairHold(&station, [pair](void* served) mutable {
            static_cast<Station*>(served)->stopRtu();
            pair.reset();
        });
    }
    return openPtyPeer(path, std::move(hold));
}

modbus::EncodedRequest readRequest(uint16_t start, uint16_t count) {
    return unwrap(modbus::encodeRequest(modbus::readHoldingRegisters(start, count)));
}

modbus::EncodedRequest writeRequest(uint16_t start, std::vector<uint16_t> words) {
    return unwrap(modbus::encodeRequest(modbus::writeMultipleRegisters(start, words)));
}

modbus::EncodedRequest rawRequest(Bytes pdu) {
    modbus::EncodedRequest r;
    r.function = pdu.empty() ? 0 : pdu[0];
    r.pdu = std::move(pdu);
    return r;
}

std::optional<Answer> answerOf(const modbus::RequestResult& r) {
    // A Modbus exception is not a raised error: a refusal with code 3 still becomes an Answer with
    // exception 3.
    if (r.raised()) return std::nullopt;
    const modbus::Response& resp = r.response();
    return Answer{resp.registers, resp.exceptionCode ? modbus::codeNumber(*resp.exceptionCode) : 0};
}

// Found by GoogleTest when a comparison fails; prints for instance "words [17, 9600]" or
// "exception 3".
void PrintTo(const Answer& a, std::ostream* os) {
    if (a.exception != 0) {
        *os << "exception " << a.exception;
        return;
    }
    *os << "words [";
    for (size_t i = 0; i < a.words.size(); ++i)
        *os << (i ? ", " : "") << a.words[i];
    *os << "]";
}

}  // namespace nivo::sim::test
