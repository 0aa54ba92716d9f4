#pragma once
// Faults on demand: which fault the next request gets (injected ones first, then random ones at
// the configured rate) and what a fault does to the reply bytes. Not thread-safe: the station
// core guards the schedule with its lock.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>

#include "sim/pdu.h"
#include "sim/types.h"

namespace nivo::sim {

enum class Transport { Tcp, Rtu };

[[nodiscard]] const char* transportName(Transport t);

// Where a reply goes: the framing of its transport, with the ids the request carried.
struct ReplyAddress {
    Transport transport = Transport::Tcp;
    uint16_t transaction = 0;  // TCP only
    uint8_t unit = 0;
};

// What goes back on the wire for one request.
struct Transmission {
    Bytes bytes;                         // empty: nothing is sent
    std::chrono::milliseconds delay{0};  // before the first byte
    bool byteByByte = false;             // each byte on its own, kSplitByteGap apart
    bool dropConnection = false;         // TCP: close instead of answering
};

inline constexpr std::chrono::milliseconds kSplitByteGap{2};
inline constexpr std::chrono::milliseconds kDefaultLateDelay{1000};

class FaultSchedule {
public:
    // `times` requests get `fault`, after the faults injected before it; -1: until cleared.
    void inject(Fault fault, int times);
    void clear() { pending_.clear(); }
    // After the injected faults, every `every`-th request gets `fault` (counting from the next
    // one); `every` <= 0 stops it.
    void setPeriodic(Fault fault, int every);
    void setRate(double probability, uint32_t seed);
    // The fault for the request now being answered, if any; uses it up.
    [[nodiscard]] std::optional<Fault> next(Transport transport);
    [[nodiscard]] std::mt19937& rng() { return rng_; }

private:
    struct Pending {
        Fault fault;
        int remaining;  // -1: forever
    };
    static constexpr uint32_t kDefaultSeed = 1;

    struct Periodic {
        Fault fault;
        int every;
        int seen;  // requests since the last one that got the fault
    };
    std::deque<Pending> pending_;
    std::optional<Periodic> periodic_;
    double rate_ = 0;
    std::mt19937 rng_{kDefaultSeed};
};

struct ReplyTiming {
    std::chrono::milliseconds replyDelay{0};
    std::chrono::milliseconds lateDelay = kDefaultLateDelay;
};

// The reply `pdu` framed for `to`, with `fault` (if any) applied.
[[nodiscard]] Transmission shapeReply(std::optional<Fault> fault, const ReplyAddress& to, Bytes pdu,
                                      const ReplyTiming& timing, std::mt19937& rng);

}  // namespace nivo::sim
