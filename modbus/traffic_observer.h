#pragma once
// Watching the wire: a client with an observer reports every frame it sends, every frame or
// stray bytes it receives, and each try's outcome, as they happen. The observer only watches:
// nothing it does changes what the client sends or accepts. Without one, each report point costs
// the client one branch.
// Thread: the observer is called on the thread running the request (any thread, one request at a
// time per client), so an observer shared by several clients must be thread-safe.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "modbus/result.h"

namespace nivo::modbus {

enum class Direction : uint8_t { Sent, Received };
enum class Transport : uint8_t { Rtu, Tcp };

// What the client made of received bytes.
enum class FrameNote : uint8_t {
    Reply,             // taken as the reply to the request (its checks decide the outcome)
    LateReplySkipped,  // a whole reply to an earlier request, dropped
    Discarded,         // bytes that answer nothing: dropped before a request or after a reply
};

// A monotonic time for intervals and a wall-clock time for people.
struct Stamp {
    std::chrono::steady_clock::time_point mono;
    std::chrono::system_clock::time_point wall;

    [[nodiscard]] static Stamp now() {
        return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
    }
};

// One request as the client runs it, with all of its tries.
struct Exchange {
    uint64_t id = 0;  // unique in the process
    Transport transport = Transport::Tcp;
    std::string peer;  // "/dev/ttyUSB0", "127.0.0.1:502"
    uint8_t unit = 0;
    uint8_t function = 0;
    uint16_t start = 0;
    uint16_t count = 0;
    double timeoutS = 0;  // how long each try waits for its reply
    int attempt = 0;      // 1 for the first send; 0 for a request refused before any traffic
};

struct FrameEvent {
    const Exchange& exchange;
    Stamp time;  // when the frame left, or when its last byte arrived
    Direction direction;
    FrameNote note;
    std::span<const uint8_t> bytes;  // as on the wire: RTU with its CRC, TCP with its MBAP header
};

// The outcome of one try (`exchange.attempt`), or of a request refused before any traffic.
struct OutcomeEvent {
    const Exchange& exchange;
    Stamp time;
    const RequestResult& result;
    bool final;  // no further try follows
};

// A closed connection opened again between two tries; `failure` says why it didn't open.
struct ReconnectEvent {
    const Exchange& exchange;
    Stamp time;
    const std::optional<Error>& failure;
};

class TrafficObserver {
public:
    TrafficObserver() = default;
    virtual ~TrafficObserver() = default;
    TrafficObserver(const TrafficObserver&) = delete;
    TrafficObserver& operator=(const TrafficObserver&) = delete;

    virtual void frame(const FrameEvent& e) = 0;
    virtual void outcome(const OutcomeEvent& e) = 0;
    virtual void reconnect(const ReconnectEvent& e) = 0;
};

// The observer every client made from now on starts with (none at first). The program installs
// its capture at start-up, so clients made later by any window or worker report to it.
void setDefaultTrafficObserver(std::shared_ptr<TrafficObserver> observer);
[[nodiscard]] std::shared_ptr<TrafficObserver> defaultTrafficObserver();

// A fresh exchange id.
[[nodiscard]] uint64_t nextExchangeId();

}  // namespace nivo::modbus
