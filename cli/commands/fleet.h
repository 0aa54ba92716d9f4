#pragma once
// Many stations at once with a bound: at most `jobs` threads, each taking the next station until
// none is left, so the total time stays close to the slowest stations' rather than the sum.
// Thread: called on one thread; `task` runs on the pool's threads, once per index.
#include <cstddef>
#include <functional>

namespace nivo {
class CancelSignal;
}

namespace nivo::cli {

// Runs `worker` on min(work, jobs) threads (at least one job) and waits for them all.
void runOnThreads(size_t work, int jobs, const std::function<void()>& worker);

// Runs task(i) for every i in [0, count); after a cancel no further index is started.
void runBounded(size_t count, int jobs, const CancelSignal& cancel,
                const std::function<void(size_t index)>& task);

}  // namespace nivo::cli
