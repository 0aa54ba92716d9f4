// Reads that go on over many connections: each bus's rounds no closer than the interval, never
// two at once on one bus, the first rounds spread over the first interval, and a stop that ends
// the waits at once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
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
    runRounds({kBuses, every, kRounds, 2}, clock, stop, [&](size_t bus) {
        if (inside[bus].fetch_add(1) != 0) overlapped = true;
        {
            std::lock_guard lock(mutex);
            starts[bus].push_back(clock.now());
        }
        std::this_thread::sleep_for(5ms);
        inside[bus].fetch_sub(1);
    });
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(starts.size(), kBuses);
    for (const auto& [bus, times] : starts) {
        ASSERT_EQ(times.size(), static_cast<size_t>(kRounds)) << bus;
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], every) << "bus " << bus << " round " << i;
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
    runRounds({1, Seconds(3600), std::nullopt, 1}, clock, stop, [&](size_t) { ++rounds; });
    stopper.join();
    EXPECT_EQ(rounds.load(), 1);
}

}  // namespace
}  // namespace nivo::cli
