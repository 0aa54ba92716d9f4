/*
 * Converts between register requests and Modbus bytes, without doing any input or output.
 * encodeRequest checks a request against the function table and builds its PDU, which rtuFrame or
 * tcpFrame wraps for the line. For replies, the size helpers tell how many bytes an RTU frame
 * takes, and parseRtuReply checks the CRC and unit before parseReplyPdu compares the content with
 * the request. Failures come back as Error values, while a station's exception reply comes back as
 * a Response carrying its code.
 */
#include "modbus/frame_codec.h"
#include "modbus/words.h"

#include <string>

namespace nivo::modbus {
namespace {

constexpr uint16_t kCrcInit = 0xFFFF;
constexpr uint16_t kCrcPoly = 0xA001;  // 0x8005 reflected
constexpr uint8_t kExceptionPduSize = 2;
constexpr uint8_t kWriteReplyPduSize = 5;  // fn, start (2), count (2)
constexpr size_t kReadReplyHeadSize = 2;   // fn, byte count
constexpr size_t kRtuUnitSize = 1;
constexpr size_t kBytesPerWord = 2;

Error framing(std::string msg) {
    return Error{ErrorKind::Framing, std::move(msg)};
}

}  // namespace

// Works from the low bit up, hence the reflected polynomial. For the single byte 0xFF the register
// becomes 0xFF00, its eight low zero bits are shifted out without an XOR, and the result is
// 0x00FF. Empty input gives 0xFFFF.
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

std::variant<EncodedRequest, Error> encodeRequest(const Request& request) {
    const ModbusFunction* f = modbusFunction(request.function);
    if (f == nullptr) {
        return Error{ErrorKind::InvalidArgument,
                     "function " + std::to_string(request.function) + " is not supported"};
    }
    const bool write = f->access == RegisterAccess::Write;
    const size_t count = write ? request.words.size() : request.count;
    // A write takes its count from the words and request.count must agree, since the count goes
    // into the PDU and a mismatch would announce the wrong number of registers.
    if (count < 1 || count > f->maxCount || (write && request.count != count)) {
        return Error{ErrorKind::InvalidArgument,
                     std::string(write ? "cannot write " : "cannot read ") + std::to_string(count) +
                         " registers in one request"};
    }
    EncodedRequest r{f->code, request.start, static_cast<uint16_t>(count), {}};
    r.pdu.push_back(f->code);
    appendWord(r.pdu, r.start);
    appendWord(r.pdu, r.count);
    if (write) {
        // The byte count has a single byte on the wire, so a write function's maxCount in the
        // table must not exceed 127 registers (254 bytes).
        r.pdu.push_back(static_cast<uint8_t>(r.count * kBytesPerWord));
        for (uint16_t w : request.words)
            appendWord(r.pdu, w);
    }
    return r;
}

std::optional<Error> checkUnitId(int unit) {
    if (unit < kMinUnitId || unit > kMaxUnitId) {
        // The limits are spelled out in the text and have to change together with kMinUnitId and
        // kMaxUnitId.
        return Error{ErrorKind::InvalidUnitId,
                     "unit id " + std::to_string(unit) + " is outside 1..255"};
    }
    return std::nullopt;
}

Bytes rtuFrame(uint8_t unit, std::span<const uint8_t> pdu) {
    Bytes out;
    // Three extra bytes: the unit id and the two of the CRC.
    out.reserve(pdu.size() + 3);
    out.push_back(unit);
    out.insert(out.end(), pdu.begin(), pdu.end());
    // Computed before the CRC bytes are appended, because it covers the unit id and the PDU but
    // not itself.
    const uint16_t crc = crc16(out);
    out.push_back(lowByte(crc));  // CRC goes low byte first
    out.push_back(highByte(crc));
    return out;
}

Bytes tcpFrame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu) {
    Bytes out;
    out.reserve(kMbapSize + pdu.size());
    appendWord(out, transaction);
    // The protocol identifier, which is 0 for Modbus.
    appendWord(out, 0);
    // The length field counts what follows it, the unit id and the PDU: a 5-byte PDU gives 6.
    appendWord(out, static_cast<uint16_t>(pdu.size() + 1));
    out.push_back(unit);
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

// Size of the normal reply, worked out from the request alone. Reading 10 registers gives 1 + 2 +
// 20 + 2 = 25 bytes, a write gives 1 + 5 + 2 = 8; an exception reply is shorter, at 5.
size_t rtuReplySize(const EncodedRequest& req) {
    const ModbusFunction* f = modbusFunction(req.function);
    if (f != nullptr && f->access == RegisterAccess::Read) {
        return kRtuUnitSize + kReadReplyHeadSize + static_cast<size_t>(req.count) * kBytesPerWord +
               kRtuCrcSize;
    }
    return kRtuUnitSize + kWriteReplyPduSize + kRtuCrcSize;
}

// Works from the bytes received so far. nullopt means either that more are needed or that the
// function is unknown, so a caller has to tell the two apart.
std::optional<size_t> rtuReplyLength(std::span<const uint8_t> head) {
    if (head.size() < 2) return std::nullopt;
    const uint8_t fn = head[1];
    // Tested before the table lookup, because an exception reply has its own fixed length whatever
    // function it answers.
    if (fn & kExceptionBit) return kRtuUnitSize + kExceptionPduSize + kRtuCrcSize;
    const ModbusFunction* f = modbusFunction(fn);
    // Unknown function: no length can be derived; the caller reads to the inter-frame gap.
    if (f == nullptr) return std::nullopt;
    switch (f->access) {
        case RegisterAccess::Write:
            return kRtuUnitSize + kWriteReplyPduSize + kRtuCrcSize;
        case RegisterAccess::Read:
            if (head.size() < kRtuUnitSize + kReadReplyHeadSize) return std::nullopt;
            // The third byte is the reply's own byte count, not the requested one: 20 there gives
            // 25 in total.
            return kRtuUnitSize + kReadReplyHeadSize + static_cast<size_t>(head[2]) + kRtuCrcSize;
    }
    return std::nullopt;
}

RequestResult parseReplyPdu(const EncodedRequest& req, std::span<const uint8_t> pdu) {
    if (pdu.empty()) return framing("empty reply");
    const uint8_t fn = pdu[0];
    // An exception repeats the requested function code with the top bit set, so function 3 is
    // answered by 0x83. An exception for another function falls through to the mismatch error
    // below.
    if (fn == (req.function | kExceptionBit)) {
        if (pdu.size() != kExceptionPduSize) return framing("exception reply of wrong length");
        return Response{{}, ExceptionCode{pdu[1]}};
    }
    if (fn != req.function) {
        return framing("reply has function code " + std::to_string(fn) + ", expected " +
                       std::to_string(req.function));
    }
    const ModbusFunction* f = modbusFunction(fn);
    if (f == nullptr) return framing("reply of unknown function " + std::to_string(fn));
    if (f->access == RegisterAccess::Read) {
        if (pdu.size() < kReadReplyHeadSize) return framing("reply too short");
        const size_t byteCount = pdu[1];
        // The announced count is checked against the request and then against the bytes present,
        // so the loop below, which runs over req.count, stays within the PDU.
        if (byteCount != static_cast<size_t>(req.count) * kBytesPerWord) {
            return framing("reply byte count " + std::to_string(byteCount) + ", expected " +
                           std::to_string(req.count * kBytesPerWord));
        }
        if (pdu.size() != kReadReplyHeadSize + byteCount)
            return framing("reply length does not match byte count");
        Response r;
        r.registers.reserve(req.count);
        for (size_t i = 0; i < req.count; ++i)
            r.registers.push_back(wordAt(pdu, kReadReplyHeadSize + kBytesPerWord * i));
        return r;
    }
    // A write echoes start and count.
    if (pdu.size() != kWriteReplyPduSize) return framing("write reply of wrong length");
    if (wordAt(pdu, 1) != req.start || wordAt(pdu, 3) != req.count) {
        return framing("write reply does not echo the request");
    }
    return Response{};
}

RequestResult parseRtuReply(const EncodedRequest& req, uint8_t unit,
                            std::span<const uint8_t> frame) {
    // The shortest valid frame is an exception reply of 5 bytes; this check also keeps the
    // subtractions below from wrapping around.
    if (frame.size() < 1 + kExceptionPduSize + kRtuCrcSize) return framing("reply too short");
    const size_t body = frame.size() - kRtuCrcSize;
    const uint16_t want = crc16(frame.first(body));
    const uint16_t got = crcAt(frame, body);
    // Checked before the unit id, so that a byte damaged on the line is reported as a CRC error
    // and not as a reply from another unit.
    if (want != got) return Error{ErrorKind::CrcMismatch, "reply CRC mismatch"};
    if (frame[0] != unit) {
        return framing("reply from unit " + std::to_string(frame[0]) + ", expected " +
                       std::to_string(unit));
    }
    // Drops the unit id in front and the CRC behind: a 25-byte frame leaves a 22-byte PDU.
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
