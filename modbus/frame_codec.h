#pragma once
// Modbus frames as pure functions: request PDUs for the functions of the table (function_table.h),
// built and parsed by their rows' shapes, the RTU frame with its CRC-16 and the TCP frame with its
// MBAP header, and the checks every reply must pass before its words are believed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "modbus/function_table.h"
#include "modbus/request.h"
#include "modbus/result.h"

namespace nivo::modbus {

using Bytes = std::vector<uint8_t>;

inline constexpr int kMinUnitId = 1;
inline constexpr int kMaxUnitId = 255;

inline constexpr size_t kRtuCrcSize = 2;
inline constexpr size_t kMbapSize = 7;         // transaction, protocol, length, unit
inline constexpr size_t kMaxTcpAduSize = 260;  // MBAP + 253-byte PDU
inline constexpr size_t kMaxRtuAduSize = 256;

// What was asked, so the reply can be checked against it, and its PDU as sent.
struct EncodedRequest {
    uint8_t function = 0;
    uint16_t start = 0;
    uint16_t count = 0;  // registers read or written
    Bytes pdu;           // function code and data, as sent
};

[[nodiscard]] uint16_t crc16(std::span<const uint8_t> bytes);

// The request's PDU; a function not in the table, or a count outside what one request of its
// function may carry, is an InvalidArgument error.
[[nodiscard]] std::variant<EncodedRequest, Error> encodeRequest(const Request& request);

// Unit ids 1..255 go on the wire; anything else is refused before any traffic.
[[nodiscard]] std::optional<Error> checkUnitId(int unit);

[[nodiscard]] Bytes rtuFrame(uint8_t unit, std::span<const uint8_t> pdu);
[[nodiscard]] Bytes tcpFrame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu);

// RTU: the size of a normal (not exception) reply to `req`, unit id and CRC included.
[[nodiscard]] size_t rtuReplySize(const EncodedRequest& req);

// RTU: how long the reply frame is, judged from its first bytes (unit, function, byte count).
// Returns nullopt while too few bytes are known to tell.
[[nodiscard]] std::optional<size_t> rtuReplyLength(std::span<const uint8_t> head);

// The whole reply checked against the request: unit id, CRC, function code, byte count, length.
[[nodiscard]] RequestResult parseRtuReply(const EncodedRequest& req, uint8_t unit,
                                          std::span<const uint8_t> frame);

// TCP: the MBAP header of a reply. `length` counts the unit id and the PDU.
struct Mbap {
    uint16_t transaction = 0;
    uint16_t protocol = 0;
    uint16_t length = 0;
    uint8_t unit = 0;
};
[[nodiscard]] Mbap parseMbap(std::span<const uint8_t, kMbapSize> header);
// A header whose length can't frame a Modbus PDU means the stream lost its place.
[[nodiscard]] bool mbapLengthPlausible(const Mbap& h);

// The PDU of a TCP reply checked against the request (the MBAP is checked by the caller, which
// knows which transaction ids are still in flight).
[[nodiscard]] RequestResult parseReplyPdu(const EncodedRequest& req, std::span<const uint8_t> pdu);

}  // namespace nivo::modbus
