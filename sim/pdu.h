#pragma once
// The server side of the two function codes: taking a request PDU apart and building the reply
// PDUs. Pure functions over bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/frame_codec.h"

namespace nivo::sim {

using modbus::Bytes;

// Modbus exception codes the station answers with.
inline constexpr uint8_t kExIllegalFunction = 1;
inline constexpr uint8_t kExIllegalAddress = 2;
inline constexpr uint8_t kExIllegalValue = 3;
inline constexpr uint8_t kExDeviceFailure = 4;
inline constexpr uint8_t kExBusy = 6;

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

[[nodiscard]] Bytes readReplyPdu(std::span<const uint16_t> words);
[[nodiscard]] Bytes writeReplyPdu(uint16_t address, uint16_t count);
[[nodiscard]] Bytes exceptionPdu(uint8_t function, uint8_t code);

}  // namespace nivo::sim
