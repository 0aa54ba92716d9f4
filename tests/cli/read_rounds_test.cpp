// Reads that go on over many connections: each bus's rounds no closer than the interval, never
// two at once on one bus, the first rounds spread over the first interval, a stop that ends the
// waits at once, and rounds that may wait out a time-out kept to half the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/commands/read_rounds.h"
#include "core/commands/latch.h"

namespace nivo::cli {
namespace {

using namespace std::chrono_literals;

TEST(CliReadRounds, FirstRoundsAreSpreadOverTheFirstInterval) {
    const Seconds every(10);
    EXPECT_EQ(firstRoundOffset(0, 4, every), Seconds(0));
    EXPECT_EQ(firstRoundOffset(1, 4, every), Seconds(2.5));
    EXPECT_EQ(firstRoundOffset(3, 4, every), Seconds(7.5));
    EXPECT_EQ(firstRoundOffset(0, 1, every), Seconds(0));
}

TEST(CliReadRounds, EachBusHasItsRoundsNoCloserThanTheIntervalAndNeverTwoAtOnce) {
    constexpr size_t kBuses = 5;
    constexpr long long kRounds = 4;
    const Seconds every(0.05);
    const SteadyClock clock;
    const Latch stop;
    std::mutex mutex;
    std::map<size_t, std::vector<Seconds>> starts;
    std::vector<std::atomic<int>> inside(kBuses);
    std::atomic<bool> overlapped{false};
    // The rounds read the clock just after the scheduler did when it began them; a thread put
    // off between the two reads (a loaded machine) makes one round look early by that much. A
    // bus read with no spacing at all would show gaps of the round's own 5 ms.
    const Seconds preemptionSlack(0.02);
    runRounds({kBuses, every, kRounds, 2, {}}, clock, stop, [&](size_t bus) {
        const Seconds began = clock.now();
        if (inside[bus].fetch_add(1) != 0) overlapped = true;
        {
            std::lock_guard lock(mutex);
            starts[bus].push_back(began);
        }
        std::this_thread::sleep_for(5ms);
        inside[bus].fetch_sub(1);
    });
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(starts.size(), kBuses);
    for (const auto& [bus, times] : starts) {
        ASSERT_EQ(times.size(), static_cast<size_t>(kRounds)) << bus;
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], every - preemptionSlack)
                << "bus " << bus << " round " << i;
    }
}

TEST(CliReadRounds, AStopEndsTheWaitForTheNextRound) {
    Latch stop;
    std::atomic<int> rounds{0};
    const SteadyClock clock;
    std::thread stopper([&] {
        while (rounds.load() == 0)
            std::this_thread::sleep_for(1ms);
        stop.set();
    });
    // An hour between rounds: only the stop can end this.
    runRounds({1, Seconds(3600), std::nullopt, 1, {}}, clock, stop, [&](size_t) { ++rounds; });
    stopper.join();
    EXPECT_EQ(rounds.load(), 1);
}

// Rounds that try stations not known to answer may each hold a thread for a whole time-out:
// however many there are, they take at most half the threads, and the others' rounds go on.
TEST(CliReadRounds, DoubtfulRoundsTakeAtMostHalfTheThreadsAndTheOthersKeepTheirRounds) {
    constexpr size_t kDoubtful = 6;  // due first, so without the bound they would take every thread
    constexpr size_t kBuses = kDoubtful + 2;
    constexpr long long kRounds = 5;
    constexpr int kJobs = 4;
    const SteadyClock clock;
    const Latch stop;
    Latch silenceEnds;
    std::mutex mutex;
    std::condition_variable liveDone;
    std::map<size_t, long long> rounds;
    int doubtfulInside = 0;
    int mostDoubtfulInside = 0;
    RoundPlan plan{kBuses, Seconds(0.01), kRounds, kJobs, {}};
    plan.doubtful = [](size_t bus, Seconds) { return bus < kDoubtful; };
    std::thread reader([&] {
        runRounds(plan, clock, stop, [&](size_t bus) {
            if (bus >= kDoubtful) {
                std::lock_guard lock(mutex);
                ++rounds[bus];
                liveDone.notify_all();
                return;
            }
            {
                std::lock_guard lock(mutex);
                mostDoubtfulInside = std::max(mostDoubtfulInside, ++doubtfulInside);
            }
            // A silent station: its round lasts until the test ends the silence.
            (void)silenceEnds.waitFor(std::chrono::minutes(1));
            std::lock_guard lock(mutex);
            --doubtfulInside;
            ++rounds[bus];
        });
    });
    {
        // Every round of the stations that answer, while the silent ones still hold their threads.
        std::unique_lock lock(mutex);
        const bool allLive = liveDone.wait_for(lock, std::chrono::minutes(1), [&] {
            return rounds[kDoubtful] == kRounds && rounds[kDoubtful + 1] == kRounds;
        });
        EXPECT_TRUE(allLive) << "the doubtful rounds held every thread";
    }
    silenceEnds.set();
    reader.join();
    for (size_t bus = 0; bus < kBuses; ++bus)
        EXPECT_EQ(rounds[bus], kRounds) << bus;
    EXPECT_LE(mostDoubtfulInside, static_cast<int>(doubtfulLimit(kJobs)));
    EXPECT_EQ(doubtfulLimit(kJobs), 2U);
}

}  // namespace
}  // namespace nivo::cli
