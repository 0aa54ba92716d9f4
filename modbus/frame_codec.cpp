#include "modbus/frame_codec.h"
#include "modbus/words.h"

#include <string>

namespace nivo::modbus {
namespace {

constexpr uint16_t kCrcInit = 0xFFFF;
constexpr uint16_t kCrcPoly = 0xA001;  // 0x8005 reflected
constexpr uint8_t kExceptionPduSize = 2;
constexpr uint8_t kWriteReplyPduSize = 5;  // fn, start (2), count (2)

Error framing(std::string msg) {
    return Error{ErrorKind::Framing, std::move(msg)};
}

}  // namespace

uint16_t crc16(std::span<const uint8_t> bytes) {
    uint16_t crc = kCrcInit;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) ? static_cast<uint16_t>((crc >> 1) ^ kCrcPoly)
                             : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::variant<Request, Error> readHoldingRequest(uint16_t start, uint16_t count) {
    if (count < 1 || count > kMaxReadCount) {
        return Error{ErrorKind::InvalidArgument,
                     "cannot read " + std::to_string(count) + " registers in one request"};
    }
    Request r{kFnReadHoldingRegisters, start, count, {}};
    r.pdu.push_back(kFnReadHoldingRegisters);
    appendWord(r.pdu, start);
    appendWord(r.pdu, count);
    return r;
}

std::variant<Request, Error> writeMultipleRequest(uint16_t start, std::span<const uint16_t> words) {
    if (words.empty() || words.size() > kMaxWriteCount) {
        return Error{ErrorKind::InvalidArgument,
                     "cannot write " + std::to_string(words.size()) + " registers in one request"};
    }
    const auto count = static_cast<uint16_t>(words.size());
    Request r{kFnWriteMultipleRegisters, start, count, {}};
    r.pdu.push_back(kFnWriteMultipleRegisters);
    appendWord(r.pdu, start);
    appendWord(r.pdu, count);
    r.pdu.push_back(static_cast<uint8_t>(count * 2));
    for (uint16_t w : words)
        appendWord(r.pdu, w);
    return r;
}

std::optional<Error> checkUnitId(int unit) {
    if (unit < kMinUnitId || unit > kMaxUnitId) {
        return Error{ErrorKind::InvalidUnitId,
                     "unit id " + std::to_string(unit) + " is outside 1..255"};
    }
    return std::nullopt;
}

Bytes rtuFrame(uint8_t unit, std::span<const uint8_t> pdu) {
    Bytes out;
    out.reserve(pdu.size() + 3);
    out.push_back(unit);
    out.insert(out.end(), pdu.begin(), pdu.end());
    const uint16_t crc = crc16(out);
    out.push_back(lowByte(crc));  // CRC goes low byte first
    out.push_back(highByte(crc));
    return out;
}

Bytes tcpFrame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu) {
    Bytes out;
    out.reserve(kMbapSize + pdu.size());
    appendWord(out, transaction);
    appendWord(out, 0);
    appendWord(out, static_cast<uint16_t>(pdu.size() + 1));
    out.push_back(unit);
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

size_t rtuReplySize(const Request& req) {
    if (req.function == kFnReadHoldingRegisters) {
        return 3 + static_cast<size_t>(req.count) * 2 + kRtuCrcSize;
    }
    return 1 + kWriteReplyPduSize + kRtuCrcSize;
}

std::optional<size_t> rtuReplyLength(std::span<const uint8_t> head) {
    if (head.size() < 2) return std::nullopt;
    const uint8_t fn = head[1];
    if (fn & kExceptionBit) return 1 + kExceptionPduSize + kRtuCrcSize;
    if (fn == kFnWriteMultipleRegisters) return 1 + kWriteReplyPduSize + kRtuCrcSize;
    if (fn == kFnReadHoldingRegisters) {
        if (head.size() < 3) return std::nullopt;
        return 3 + static_cast<size_t>(head[2]) + kRtuCrcSize;
    }
    // Unknown function: no length can be derived; the caller reads to the inter-frame gap.
    return std::nullopt;
}

RequestResult parseReplyPdu(const Request& req, std::span<const uint8_t> pdu) {
    if (pdu.empty()) return framing("empty reply");
    const uint8_t fn = pdu[0];
    if (fn == (req.function | kExceptionBit)) {
        if (pdu.size() != kExceptionPduSize) return framing("exception reply of wrong length");
        return Response{{}, pdu[1]};
    }
    if (fn != req.function) {
        return framing("reply has function code " + std::to_string(fn) + ", expected " +
                       std::to_string(req.function));
    }
    if (fn == kFnReadHoldingRegisters) {
        if (pdu.size() < 2) return framing("reply too short");
        const size_t byteCount = pdu[1];
        if (byteCount != static_cast<size_t>(req.count) * 2) {
            return framing("reply byte count " + std::to_string(byteCount) + ", expected " +
                           std::to_string(req.count * 2));
        }
        if (pdu.size() != 2 + byteCount) return framing("reply length does not match byte count");
        Response r;
        r.registers.reserve(req.count);
        for (size_t i = 0; i < req.count; ++i)
            r.registers.push_back(wordAt(pdu, 2 + 2 * i));
        return r;
    }
    // Write Multiple Registers echoes start and count.
    if (pdu.size() != kWriteReplyPduSize) return framing("write reply of wrong length");
    if (wordAt(pdu, 1) != req.start || wordAt(pdu, 3) != req.count) {
        return framing("write reply does not echo the request");
    }
    return Response{};
}

RequestResult parseRtuReply(const Request& req, uint8_t unit, std::span<const uint8_t> frame) {
    if (frame.size() < 1 + kExceptionPduSize + kRtuCrcSize) return framing("reply too short");
    const size_t body = frame.size() - kRtuCrcSize;
    const uint16_t want = crc16(frame.first(body));
    const uint16_t got = crcAt(frame, body);
    if (want != got) return Error{ErrorKind::CrcMismatch, "reply CRC mismatch"};
    if (frame[0] != unit) {
        return framing("reply from unit " + std::to_string(frame[0]) + ", expected " +
                       std::to_string(unit));
    }
    return parseReplyPdu(req, frame.subspan(1, body - 1));
}

Mbap parseMbap(std::span<const uint8_t, kMbapSize> h) {
    return Mbap{wordAt(h, 0), wordAt(h, 2), wordAt(h, 4), h[6]};
}

bool mbapLengthPlausible(const Mbap& h) {
    // unit id plus at least an exception PDU, at most the largest ADU
    return h.length >= 1 + kExceptionPduSize && h.length <= kMaxTcpAduSize - kMbapSize + 1;
}

}  // namespace nivo::modbus
