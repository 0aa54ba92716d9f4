#pragma once
// Modbus frames as pure functions: PDUs for Read Holding Registers (0x03) and Write Multiple
// Registers (0x10), the RTU frame with its CRC-16 and the TCP frame with its MBAP header, and the
// checks every reply must pass before its words are believed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "modbus/result.h"

namespace nivo::modbus {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kFnReadHoldingRegisters = 0x03;
inline constexpr uint8_t kFnWriteMultipleRegisters = 0x10;
inline constexpr uint8_t kExceptionBit = 0x80;

inline constexpr uint16_t kMaxReadCount = 125;   // registers in one 0x03 request
inline constexpr uint16_t kMaxWriteCount = 123;  // registers in one 0x10 request
inline constexpr int kMinUnitId = 1;
inline constexpr int kMaxUnitId = 255;

inline constexpr size_t kRtuCrcSize = 2;
inline constexpr size_t kMbapSize = 7;         // transaction, protocol, length, unit
inline constexpr size_t kMaxTcpAduSize = 260;  // MBAP + 253-byte PDU
inline constexpr size_t kMaxRtuAduSize = 256;

// What was asked, so the reply can be checked against it.
struct Request {
    uint8_t function = 0;
    uint16_t start = 0;
    uint16_t count = 0;  // registers read or written
    Bytes pdu;           // function code and data, as sent
};

[[nodiscard]] uint16_t crc16(std::span<const uint8_t> bytes);

// Build a request; an out-of-range count is an InvalidArgument error.
[[nodiscard]] std::variant<Request, Error> readHoldingRequest(uint16_t start, uint16_t count);
[[nodiscard]] std::variant<Request, Error> writeMultipleRequest(uint16_t start,
                                                                std::span<const uint16_t> words);

// Unit ids 1..255 go on the wire; anything else is refused before any traffic.
[[nodiscard]] std::optional<Error> checkUnitId(int unit);

[[nodiscard]] Bytes rtuFrame(uint8_t unit, std::span<const uint8_t> pdu);
[[nodiscard]] Bytes tcpFrame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu);

// RTU: the size of a normal (not exception) reply to `req`, unit id and CRC included.
[[nodiscard]] size_t rtuReplySize(const Request& req);

// RTU: how long the reply frame is, judged from its first bytes (unit, function, byte count).
// Returns nullopt while too few bytes are known to tell.
[[nodiscard]] std::optional<size_t> rtuReplyLength(std::span<const uint8_t> head);

// The whole reply checked against the request: unit id, CRC, function code, byte count, length.
[[nodiscard]] RequestResult parseRtuReply(const Request& req, uint8_t unit,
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
[[nodiscard]] RequestResult parseReplyPdu(const Request& req, std::span<const uint8_t> pdu);

}  // namespace nivo::modbus
