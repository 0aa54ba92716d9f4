#include "cli/commands/read_rounds.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <vector>

#include "cli/commands/fleet.h"
#include "core/commands/latch.h"

namespace nivo::cli {
namespace {

struct Due {
    Seconds at;
    size_t bus;
    long long done;  // rounds this bus has had
    bool operator>(const Due& other) const { return at > other.at; }
};

}  // namespace

Seconds firstRoundOffset(size_t bus, size_t buses, Seconds every) {
    if (buses == 0) return Seconds::zero();
    return every * (static_cast<double>(bus) / static_cast<double>(buses));
}

void runRounds(const RoundPlan& plan, const Clock& clock, const Latch& stop,
               const std::function<void(size_t bus)>& round) {
    std::mutex mutex;
    // Guarded by `mutex`: the buses waiting for their next round, the earliest on top. A bus
    // being read is in no queue, so no two threads ever read it at once.
    std::priority_queue<Due, std::vector<Due>, std::greater<>> waiting;
    const Seconds start = clock.now();
    for (size_t b = 0; b < plan.buses; ++b)
        waiting.push({start + firstRoundOffset(b, plan.buses, plan.every), b, 0});

    const auto worker = [&] {
        while (!stop.isSet()) {
            Due next;
            {
                std::lock_guard lock(mutex);
                if (waiting.empty()) return;
                next = waiting.top();
                waiting.pop();
            }
            const Seconds wait = next.at - clock.now();
            if (wait > Seconds::zero() && stop.waitFor(wait)) return;
            const Seconds began = clock.now();
            round(next.bus);
            ++next.done;
            if (plan.rounds && next.done >= *plan.rounds) continue;
            std::lock_guard lock(mutex);
            waiting.push({began + plan.every, next.bus, next.done});
        }
    };
    runOnThreads(plan.buses, plan.jobs, worker);
}

}  // namespace nivo::cli
