/*
 * Takes Modbus request PDUs apart and builds the replies, with the function table deciding whether
 * a code has the read or the write shape. rtuRequestLength() tells how many bytes a whole RTU
 * frame takes, while parseRequestPdu() works on the PDU alone, without unit id and CRC.
 */
#include "sim/pdu.h"
#include "modbus/words.h"

namespace nivo::sim {
namespace {

constexpr size_t kReadPduSize = 5;      // fn, address (2), count (2)
constexpr size_t kWriteHeaderSize = 6;  // fn, address (2), count (2), byte count
constexpr size_t kRtuUnitSize = 1;
constexpr uint8_t kFunctionMask = 0x7F;

using modbus::appendWord;
using modbus::wordAt;

}  // namespace

ParsedRequest parseRequestPdu(std::span<const uint8_t> pdu) {
    ParsedRequest r;
    if (pdu.empty()) return r;
    r.function = pdu[0];
    // A function code not in the table carries data we don't know how to read; it is answered
    // with exception 1 whatever its length.
    const modbus::ModbusFunction* f = modbus::modbusFunction(pdu[0]);
    if (f == nullptr) {
        r.complete = true;
        return r;
    }
    if (pdu.size() >= kReadPduSize) {
        r.address = wordAt(pdu, 1);
        r.count = wordAt(pdu, 3);
    }
    if (f->access == modbus::RegisterAccess::Read) {
        r.complete = pdu.size() == kReadPduSize;
        return r;
    }
    if (pdu.size() < kWriteHeaderSize) return r;
    const size_t byteCount = pdu[kWriteHeaderSize - 1];
    // Stops at the end of the bytes or of the announced byte count, whichever comes first: byte
    // count 4 with only three data bytes yields one word.
    for (size_t at = kWriteHeaderSize; at + 1 < pdu.size() && r.words.size() < byteCount / 2;
         at += 2) {
        r.words.push_back(wordAt(pdu, at));
    }
    // An odd byte count can't pass, as it must be twice the register count; for 2 registers the
    // PDU has 6 + 4 = 10 bytes.
    r.complete =
        pdu.size() == kWriteHeaderSize + byteCount && byteCount == static_cast<size_t>(r.count) * 2;
    return r;
}

std::optional<size_t> rtuRequestLength(std::span<const uint8_t> head) {
    if (head.size() < 2) return std::nullopt;
    const modbus::ModbusFunction* f = modbus::modbusFunction(head[1]);
    if (f == nullptr) return std::nullopt;
    switch (f->access) {
        case modbus::RegisterAccess::Read:
            return kRtuUnitSize + kReadPduSize + modbus::kRtuCrcSize;
        case modbus::RegisterAccess::Write: {
            constexpr size_t kHead = kRtuUnitSize + kWriteHeaderSize;
            if (head.size() < kHead) return std::nullopt;
            // For 2 registers: 7 bytes up to the byte count, 4 of data, then the CRC.
            return kHead + head[kHead - 1] + modbus::kRtuCrcSize;
        }
    }
    return std::nullopt;
}

Bytes readReplyPdu(uint8_t function, std::span<const uint16_t> words) {
    // The byte count is a single byte, so a reply holds at most 127 words.
    Bytes out{function, static_cast<uint8_t>(words.size() * 2)};
    for (uint16_t w : words)
        appendWord(out, w);
    return out;
}

Bytes writeReplyPdu(uint8_t function, uint16_t address, uint16_t count) {
    Bytes out{function};
    appendWord(out, address);
    appendWord(out, count);
    return out;
}

Bytes exceptionPdu(uint8_t function, ExceptionCode code) {
    return {static_cast<uint8_t>((function & kFunctionMask) | modbus::kExceptionBit),
            modbus::codeNumber(code)};
}

}  // namespace nivo::sim
