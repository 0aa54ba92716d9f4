#pragma once
// A traffic record in this station's words: what a frame asks or answers ("Read measurement
// block 0–10", "Write Night Sleep ON: 1 → 48", "Exception 6: server busy"), its bytes in hex and
// its time. Pure functions of the record.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/traffic/traffic_record.h"

namespace nivo {

// The unit id and function code a frame carries, and its PDU; empty when too short to tell.
struct FrameFields {
    std::optional<uint8_t> unit;
    std::optional<uint8_t> function;
    std::span<const uint8_t> pdu;  // function code and data, without MBAP header or CRC
};
[[nodiscard]] FrameFields frameFields(modbus::Transport transport, std::span<const uint8_t> bytes);

[[nodiscard]] std::string summarize(const TrafficRecord& r);
// A request sent, as a record read away from the monitor says it: a write's target register
// spelled out ("Manual normalization Clean: 5, to register 6" where the monitor shows
// "Manual normalization Clean: 5 → 6", which reads as a change from 5 to 6).
[[nodiscard]] std::string requestText(const TrafficRecord& sent);
// "2A 03 00 00 00 0B C3 D6".
[[nodiscard]] std::string hexText(std::span<const uint8_t> bytes);
// Local time: "14:03:07.250", or with `withDate` "2026-03-05 14:03:07.250".
[[nodiscard]] std::string timeText(int64_t wallUs, bool withDate);
// "sent", "received", or "" for an event.
[[nodiscard]] std::string directionText(TrafficKind kind);
// The unit and function columns: "42", "03"; "" when the frame doesn't carry them.
[[nodiscard]] std::string unitText(const TrafficRecord& r);
[[nodiscard]] std::string functionText(const TrafficRecord& r);
// One record on one line, every column as shown and the full time stamp.
[[nodiscard]] std::string lineText(const TrafficRecord& r);

}  // namespace nivo
