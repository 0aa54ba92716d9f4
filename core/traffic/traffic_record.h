#pragma once
// One line of the traffic record: a frame sent or received, or an event without a frame (a
// reconnect, a request refused before any traffic), with what the client made of it.
// Plain data; shared read-only between threads once in the buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modbus/traffic_observer.h"

namespace nivo {

enum class TrafficKind : uint8_t { Sent, Received, Event };
// FramesNotKept: a try received more frames than the capture holds for one try; it stands
// before the try's last frame and counts the ones left out between.
enum class TrafficEvent : uint8_t { None, Refused, Reconnect, FramesNotKept };

struct TrafficRecord {
    uint64_t seq = 0;  // set by the buffer: 1, 2, 3, ... in the order records arrive
    uint64_t exchange = 0;
    int attempt = 0;
    int64_t monoNs = 0;  // steady clock, for round trips
    int64_t wallUs = 0;  // microseconds since the epoch, for people
    TrafficKind kind = TrafficKind::Event;
    TrafficEvent event = TrafficEvent::None;
    modbus::FrameNote note = modbus::FrameNote::Reply;
    modbus::Transport transport = modbus::Transport::Tcp;
    // The request the frame belongs to, as asked.
    uint8_t unit = 0;
    uint8_t function = 0;
    uint16_t start = 0;
    uint16_t count = 0;
    std::string origin;
    uint64_t originRun = 0;  // the origin scope the request ran in (traffic_origin.h)
    std::string peer;
    std::vector<uint8_t> bytes;  // as on the wire
    std::string outcome;         // "answer", "exception 2: illegal data address", ...
    bool failed = false;         // the outcome is anything but an answer
    uint64_t framesNotKept = 0;  // FramesNotKept only
    // The outcome typed, for code that counts outcomes by kind: the raised error's kind, or the
    // station's exception code. Neither is set for an answer, a stray frame or a reconnect.
    std::optional<modbus::ErrorKind> errorKind;
    std::optional<modbus::ExceptionCode> exceptionCode;
};

}  // namespace nivo
