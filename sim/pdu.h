#pragma once
// The server side of the functions of the table (modbus/function_table.h): taking a request PDU
// apart and building the reply PDUs, by each function's shape. Pure functions over bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/exception_code.h"
#include "modbus/frame_codec.h"

namespace nivo::sim {

using modbus::Bytes;
using modbus::ExceptionCode;

// A request PDU as far as it could be read. `complete` is false when the PDU is shorter or longer
// than its function code and byte count say, or when the byte count does not match the count.
struct ParsedRequest {
    int function = -1;
    int address = -1;
    int count = -1;
    std::vector<uint16_t> words;
    bool complete = false;
};

[[nodiscard]] ParsedRequest parseRequestPdu(std::span<const uint8_t> pdu);

// RTU: how long the request frame starting with `head` is (unit, function, data, CRC), judged
// from its function code and byte count; nullopt while too few bytes are known or when the
// function code gives no length (then the inter-frame gap ends the frame).
[[nodiscard]] std::optional<size_t> rtuRequestLength(std::span<const uint8_t> head);

// The answer to a read of `function`: the words read.
[[nodiscard]] Bytes readReplyPdu(uint8_t function, std::span<const uint16_t> words);
// The answer to a write of `function`: start and count echoed.
[[nodiscard]] Bytes writeReplyPdu(uint8_t function, uint16_t address, uint16_t count);
[[nodiscard]] Bytes exceptionPdu(uint8_t function, ExceptionCode code);

}  // namespace nivo::sim
