/*
 * Spreads work over short-lived threads and returns once they have all ended.
 */
#include "cli/commands/fleet.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/commands/cancel_signal.h"

namespace nivo::cli {

void runOnThreads(size_t work, int jobs, const std::function<void()>& worker) {
    // Zero work starts no thread, and jobs below 1 counts as 1.
    const size_t threads = std::min(work, static_cast<size_t>(std::max(jobs, 1)));
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    for (std::thread& t : pool)
        t.join();
}

void runBounded(size_t count, int jobs, const CancelSignal& cancel,
                const std::function<void(size_t index)>& task) {
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        while (!cancel.isSet()) {
            // The atomic step gives each index to one thread; the counter may run past count,
            // which ends that worker.
            const size_t i = next.fetch_add(1);
            if (i >= count) return;
            task(i);
        }
    };
    runOnThreads(count, jobs, worker);
}

}  // namespace nivo::cli
