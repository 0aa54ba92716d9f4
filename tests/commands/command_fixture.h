#pragma once
// A program connected over real TCP to the station simulator, with helpers to drive command
// dialogs without blocking.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "commands/command_dialog.h"
#include "core/link/register_reads.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/support/app_fixture.h"
#include "ui/display_fields.h"

namespace nivo::test {

// Stops the test when the result view doesn't come or shows other texts.
#define ASSERT_RESULT(...) ASSERT_NO_FATAL_FAILURE(expectResult(__VA_ARGS__))

// The link's reply time-out: short, so a silent station costs little per attempt.
inline constexpr double kLinkTimeoutS = 0.3;
// For tests where the station answers slowly and the answer must arrive.
inline constexpr double kSlowLinkTimeoutS = 3.0;

// The result view of a cancel that came after the station had acknowledged the command.
inline constexpr const char* kAcknowledgedMessage =
    "Command was cancelled, but the station had already acknowledged it: the command is in "
    "effect.";

class CommandTest : public ::testing::Test {
protected:
    static TestAppOptions options() {
        TestAppOptions o;
        // The hour, the 90 s and the 30 s are passed with the ManualClock; only the pause
        // between reads of register 46 is shortened.
        o.tunables.autoNormRetryPause = Seconds(0.05);
        // One send per attempt, so the station's request log shows the writers' own attempts
        // and their spacing; the link's retries within an attempt are the client's tests' concern.
        o.tunables.tcpRetries = 0;
        return o;
    }

    void SetUp() override {
        port_ = station.listenTcp();
        ASSERT_NE(port_, 0);
        ASSERT_TRUE(app.connectTcp(port_, "42", kLinkTimeoutS));
        station.clearRequests();
    }

    void TearDown() override {
        // No worker of this test may run on into the next one.
        for (const auto& end : workerEnds_) {
            EXPECT_TRUE(end->waitFor(std::chrono::seconds(10))) << "a command worker kept running";
        }
    }

    AppContext& ctx() { return app.ctx(); }

    // Keeps an eye on the run's worker, so TearDown can wait for it.
    QPointer<CommandDialog> track(CommandDialog* dialog) {
        if (dialog != nullptr) workerEnds_.push_back(dialog->run().workerEnd);
        return dialog;
    }

    static bool waitForResultView(const QPointer<CommandDialog>& d, int timeoutMs = 8000) {
        return QTest::qWaitFor([&] { return !d || d->phase() == CommandDialog::Phase::Result; },
                               timeoutMs) &&
               d;
    }

    void expectResult(const QPointer<CommandDialog>& d, const char* icon, const char* title,
                      const char* message) {
        ASSERT_TRUE(waitForResultView(d));
        EXPECT_EQ(d->iconLabel()->text(), QString::fromUtf8(icon));
        EXPECT_EQ(d->titleLabel()->text(), QString::fromUtf8(title));
        EXPECT_EQ(d->messageLabel()->text(), QString::fromUtf8(message));
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(title));
    }
    void expectCountersAndLampUntouched() {
        EXPECT_EQ(ctx().reader.tries(), 0);
        EXPECT_EQ(ctx().reader.failures(), 0);
        EXPECT_EQ(ctx().reader.success(), 0);
        EXPECT_EQ(ctx().reader.lamp(), Lamp::Gray);
    }

    [[nodiscard]] size_t openDialogs() {
        return app.app().window().findChildren<CommandDialog*>().size();
    }

    // Waits for at least n requests without blocking the GUI thread's event loop.
    bool waitForRequests(size_t n, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return station.requests().size() >= n; }, timeoutMs);
    }

    sim::Station station;
    TestApp app{options()};
    uint16_t port_ = 0;

private:
    std::vector<std::shared_ptr<WorkerEnd>> workerEnds_;
};

}  // namespace nivo::test
