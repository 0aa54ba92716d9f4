// A cancel that comes while the write is already on the wire: the station's acknowledgement
// must not be lost, whether it arrives before the result view, after it, or after the dialog
// was closed by the window manager.
#include <QSignalSpy>

#include "commands/command_writer.h"
#include "tests/commands/command_fixture.h"

namespace nivo::test {
namespace {

using namespace std::chrono_literals;

const QString kLine =
    QStringLiteral("Night Sleep ON acknowledged by the station before the cancel");

class CancelAcknowledgedTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // A link that waits out the slow answers below, so the write is acknowledged.
        ASSERT_TRUE(app.connectTcp(port_, "42", kSlowLinkTimeoutS));
    }

    QPointer<CommandDialog> sendNightSleepOn() {
        return track(writeRegisterWithRetry(
            ctx(), station::command(station::CommandId::NightSleepOn), ctx().tunables.commandWindow,
            ctx().tunables.commandRetrySpacing));
    }

    QStringList acknowledgementLines() const {
        return app.logLines().filter(QStringLiteral("acknowledged"));
    }
};

TEST_F(CancelAcknowledgedTest, AnAcknowledgementAfterTheResultViewUpdatesItAndIsLogged) {
    // Later than the done-check waits for the worker: the view is built before the answer.
    station.setReplyDelay(2500ms);
    const auto d = sendNightSleepOn();
    QSignalSpy shown(d.data(), &CommandDialog::resultShown);
    ASSERT_TRUE(station.waitForRequests(1, 2000ms));
    d->onCancel();
    ASSERT_RESULT(d, "\u2716", "Cancelled", "Command was cancelled.");
    EXPECT_TRUE(acknowledgementLines().isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !acknowledgementLines().isEmpty(); }, 5000));
    EXPECT_EQ(acknowledgementLines(), QStringList{kLine});
    ASSERT_RESULT(d, "\u2716", "Cancelled", kAcknowledgedMessage);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(station.reg(48), 1);
    EXPECT_EQ(station.requests().size(), 1u);
}

TEST_F(CancelAcknowledgedTest, AWindowManagerCloseStillLogsTheAcknowledgement) {
    station.setReplyDelay(400ms);
    const auto d = sendNightSleepOn();
    const CommandRunState run = d->run();
    QSignalSpy shown(d.data(), &CommandDialog::resultShown);
    ASSERT_TRUE(station.waitForRequests(1, 2000ms));
    d->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !acknowledgementLines().isEmpty(); }, 5000));
    EXPECT_TRUE(run.workerEnd->waitFor(1s));
    EXPECT_EQ(acknowledgementLines(), QStringList{kLine});
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(station.reg(48), 1);
}

TEST_F(CancelAcknowledgedTest, ACancelTheStationNeverAnsweredLogsNothing) {
    station.setSilentFor(60000ms);
    const auto d = sendNightSleepOn();
    const CommandRunState run = d->run();
    ASSERT_TRUE(station.waitForRequests(1, 2000ms));
    d->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.workerEnd->isSet(); }, 10000));
    // The record is final once the worker has ended, and only an acknowledgement is logged.
    EXPECT_FALSE(run.result->snapshot().acknowledged);
    EXPECT_TRUE(acknowledgementLines().isEmpty());
    EXPECT_EQ(station.reg(48), 0);
}

}  // namespace
}  // namespace nivo::test
