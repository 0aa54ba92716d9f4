// Closures handed to the GUI thread: where they run, in which order, and that none runs once
// their target is gone, however the posting thread races with the teardown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "ui/post_gate.h"

namespace nivo {
namespace {

constexpr int kPostsPerThread = 500;
constexpr int kThreads = 3;
constexpr int kWaitMs = 5000;

TEST(PostGateTest, ClosuresRunOnTheGuiThreadInPostingOrder) {
    QObject target;
    auto gate = PostGate::create(&target);
    std::vector<std::vector<int>> seen(kThreads);  // GUI thread only
    std::atomic<int> offThread{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPostsPerThread; ++i) {
                gate->post([&, t, i] {
                    if (QThread::currentThread() != target.thread()) ++offThread;
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (std::thread& p : posters)
        p.join();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& s : seen)
                if (s.size() < kPostsPerThread) return false;
            return true;
        },
        kWaitMs));
    EXPECT_EQ(offThread.load(), 0);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kPostsPerThread));
        for (int i = 0; i < kPostsPerThread; ++i)
            EXPECT_EQ(s[i], i);
    }
}

TEST(PostGateTest, NothingRunsOnceTheTargetIsGone) {
    constexpr int kRunningBefore = 100;  // closures run while the target lives
    constexpr int kPostedAfter = 1000;   // closures posted once it is gone
    auto target = std::make_unique<QObject>();
    auto gate = PostGate::create(target.get());
    std::atomic<int> ran{0};
    std::atomic<int> posted{0};
    std::atomic<bool> stop{false};
    // A worker keeps posting while the target goes away; its closures outlive the target.
    std::thread poster([&] {
        while (!stop) {
            gate->post([&ran] { ++ran; });
            ++posted;
        }
    });
    // The race is on: closures are being posted and run when the target goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load() >= kRunningBefore; }, kWaitMs));
    target.reset();
    const int before = ran.load();
    const int postedAtReset = posted.load();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return posted.load() >= postedAtReset + kPostedAfter; }, kWaitMs));
    stop = true;
    poster.join();
    QCoreApplication::processEvents();  // delivers every closure still queued
    EXPECT_EQ(ran.load(), before);
    gate->post([&ran] { ++ran; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.load(), before);
}

}  // namespace
}  // namespace nivo
