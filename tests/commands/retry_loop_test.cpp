// The command workers' retry loop between attempts: a cancel ends the wait at once, without
// polling, however long the spacing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/commands/cancel_signal.h"
#include "core/commands/retry_loop.h"
#include "core/commands/worker_end.h"

namespace nivo {
namespace {

// Real time, and a record of every sleep the loop asks for.
class CountingClock final : public Clock {
public:
    [[nodiscard]] Seconds now() const override { return SteadyClock().now(); }
    void sleepFor(Seconds d) const override {
        sleeps.fetch_add(1);
        SteadyClock().sleepFor(d);
    }
    mutable std::atomic<int> sleeps{0};
};

TEST(RetryLoopTest, CancelBetweenAttemptsEndsTheLoopAtOnce) {
    constexpr Seconds kHour{3600.0};
    constexpr std::chrono::milliseconds kLoopEnds{10000};
    CountingClock clock;
    CancelSignal cancel;
    WorkerEnd firstAttempt;
    WorkerEnd loopEnded;
    std::atomic<int> attempts{0};
    LoopEnd end = LoopEnd::Finished;
    std::thread worker([&] {
        // An hour between attempts: only the cancel can end this wait within the test.
        end = runRetryLoop(clock, cancel, RetryTiming{kHour * 2, kHour, kHour}, [&] {
            attempts.fetch_add(1);
            firstAttempt.set();
            return AttemptOutcome::Retry;
        });
        loopEnded.set();
    });
    ASSERT_TRUE(firstAttempt.waitFor(kLoopEnds));
    cancel.set();
    const bool ended = loopEnded.waitFor(kLoopEnds);
    worker.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(end, LoopEnd::Cancelled);
    EXPECT_EQ(attempts.load(), 1);
    EXPECT_EQ(clock.sleeps.load(), 0) << "the loop polled instead of waiting on the cancel";
}

}  // namespace
}  // namespace nivo
