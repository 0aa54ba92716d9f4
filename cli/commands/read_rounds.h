#pragma once
// Reads that go on over many connections: each bus (the stations of one connection) is read
// again every interval, its rounds starting no closer than that, as continuous reading does; at
// most `jobs` buses are read at the same time, the earliest due first. The first rounds are
// spread over the first interval, so a plant of a thousand stations does not ask all at once.
// A round that tries a station not known to answer may hold its thread for a whole time-out: at
// most half the threads take such rounds at once, so that silent stations, however many, never
// hold every thread and the stations that answer stay on time.
// Thread: runRounds blocks its caller; `round` and `doubtful` run on the pool's threads (and
// `doubtful` on the caller's before they start), never two at once for one bus.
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
    // Whether the bus's round due at `at` tries a station not known to answer. Empty: none does.
    std::function<bool(size_t bus, Seconds at)> doubtful;
};

// How many threads may read doubtful rounds at once, of `threads`: half, and at least one.
[[nodiscard]] size_t doubtfulLimit(size_t threads);

// The time a bus's first round is due, counted from the start.
[[nodiscard]] Seconds firstRoundOffset(size_t bus, size_t buses, Seconds every);

// Runs round(bus) by the plan until every bus has had its rounds or `stop` is set; a round that
// has started is finished.
void runRounds(const RoundPlan& plan, const Clock& clock, const Latch& stop,
               const std::function<void(size_t bus)>& round);

}  // namespace nivo::cli
