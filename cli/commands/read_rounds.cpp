#include "cli/commands/read_rounds.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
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

size_t doubtfulLimit(size_t threads) {
    return std::max<size_t>(1, threads / 2);
}

void runRounds(const RoundPlan& plan, const Clock& clock, const Latch& stop,
               const std::function<void(size_t bus)>& round) {
    using Queue = std::priority_queue<Due, std::vector<Due>, std::greater<>>;
    const size_t threads = std::min(plan.buses, static_cast<size_t>(std::max(plan.jobs, 1)));
    const size_t limit = doubtfulLimit(threads);
    const auto isDoubtful = [&plan](size_t bus, Seconds at) {
        return plan.doubtful && plan.doubtful(bus, at);
    };
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by `mutex`: the buses waiting for their next round, the earliest on top, in two
    // queues by whether the round is doubtful, and how many doubtful rounds are taken (waiting
    // for their time or being read). A bus being read is in no queue, so no two threads ever
    // read it at once.
    Queue live;
    Queue doubtful;
    size_t doubtfulTaken = 0;
    const Seconds start = clock.now();
    for (size_t b = 0; b < plan.buses; ++b) {
        const Due first{start + firstRoundOffset(b, plan.buses, plan.every), b, 0};
        (isDoubtful(b, first.at) ? doubtful : live).push(first);
    }

    const auto worker = [&] {
        std::unique_lock lock(mutex);
        while (!stop.isSet() && !(live.empty() && doubtful.empty())) {
            const bool mayDoubt = !doubtful.empty() && doubtfulTaken < limit;
            if (live.empty() && !mayDoubt) {
                // Every doubtful round allowed is taken: one of them ends (or sees the stop) and
                // says so.
                changed.wait(lock);
                continue;
            }
            const bool fromDoubtful =
                mayDoubt && (live.empty() || doubtful.top().at < live.top().at);
            Queue& from = fromDoubtful ? doubtful : live;
            Due next = from.top();
            from.pop();
            if (fromDoubtful) ++doubtfulTaken;
            lock.unlock();
            const Seconds wait = next.at - clock.now();
            const bool stopped = wait > Seconds::zero() && stop.waitFor(wait);
            std::optional<Due> again;
            if (!stopped) {
                const Seconds began = clock.now();
                round(next.bus);
                ++next.done;
                if (!plan.rounds || next.done < *plan.rounds) {
                    again = Due{began + plan.every, next.bus, next.done};
                }
            }
            const bool againDoubtful = again && isDoubtful(again->bus, again->at);
            lock.lock();
            if (fromDoubtful) --doubtfulTaken;
            if (again) (againDoubtful ? doubtful : live).push(*again);
            changed.notify_all();
        }
        // Leaving at the stop or with nothing left: a thread waiting for a doubtful round's
        // place must see it too.
        changed.notify_all();
    };
    runOnThreads(plan.buses, plan.jobs, worker);
}

}  // namespace nivo::cli
