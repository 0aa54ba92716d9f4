#pragma once
// Reads that go on over many connections: each bus (the stations of one connection) is read
// again every interval, its rounds starting no closer than that, as continuous reading does; at
// most `jobs` buses are read at the same time, the earliest due first. The first rounds are
// spread over the first interval, so a plant of a thousand stations does not ask all at once.
// Thread: runRounds blocks its caller; `round` runs on the pool's threads, never twice at once
// for one bus.
#include <cstddef>
#include <functional>
#include <optional>

#include "core/clock.h"

namespace nivo {
class Latch;
}

namespace nivo::cli {

struct RoundPlan {
    size_t buses = 0;
    Seconds every{0};
    std::optional<long long> rounds;  // each bus's; nullopt: until `stop`
    int jobs = 1;
};

// The time a bus's first round is due, counted from the start.
[[nodiscard]] Seconds firstRoundOffset(size_t bus, size_t buses, Seconds every);

// Runs round(bus) by the plan until every bus has had its rounds or `stop` is set; a round that
// has started is finished.
void runRounds(const RoundPlan& plan, const Clock& clock, const Latch& stop,
               const std::function<void(size_t bus)>& round);

}  // namespace nivo::cli
