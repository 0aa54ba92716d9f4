// The retrying command writer and its progress dialog, against the station simulator over TCP.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "commands/command_writer.h"
#include "commands/normalization_panel.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "tests/commands/command_fixture.h"
#include "ui/widgets/widgets.h"

namespace nivo::test {
namespace {

using namespace std::chrono_literals;

// Starts commands through the writer or the normalization panel, shapes the station's answers with
// delays, silence or injected faults, and checks the dialog, the station's request record and the
// program's log. The writer returns its dialog while a worker sends in the background, so the
// tests wait for a result view, a request count or the worker's end before they judge. Long time
// limits are passed by advancing the manual clock, while the spacing between attempts is measured
// in real time.
constexpr int kWriteMultiple = 0x10;
constexpr int kReadHolding = 0x03;

class CommandWriterTest : public CommandTest {
protected:
    // Uses the program's own window and spacing, and registers the worker so that TearDown can
    // wait for it even if a check stops the test early.
    QPointer<CommandDialog> send(station::CommandId id) {
        return track(writeRegisterWithRetry(ctx(), station::command(id),
                                            ctx().tunables.commandWindow,
                                            ctx().tunables.commandRetrySpacing));
    }
};

TEST_F(CommandWriterTest, AcknowledgedAtOnceIsOneWriteAndSuccess) {
    const auto d = send(station::CommandId::NightSleepOn);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isModal());
    EXPECT_EQ(d->windowTitle(), "Sending Command");
    EXPECT_EQ(d->captionLabel()->text(), "Please wait while sending Modbus command:");
    EXPECT_EQ(d->nameLabel()->text(), "Night Sleep ON");
    // No events are processed between the send and this check, so no timer can have moved the
    // spinner off its first frame.
    EXPECT_EQ(d->spinnerLabel()->text(), QString::fromUtf8("\u280B"));
    EXPECT_EQ(buttonColor(d->cancelButton()), QColor(0xcc, 0x33, 0x33));

    ASSERT_RESULT(d, "\u2714", "Success", "Successfully sent Night Sleep ON command.");
    EXPECT_EQ(buttonColor(d->okButton()), QColor(0x2e, 0x7d, 0x32));
    const auto reqs = station.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].function, kWriteMultiple);
    EXPECT_EQ(reqs[0].address, 48);
    EXPECT_EQ(reqs[0].words, std::vector<uint16_t>{1});
    // The unit is the "42" that SetUp passed to connectTcp.
    EXPECT_EQ(reqs[0].unit, 42);
    EXPECT_EQ(station.reg(48), 1);
    EXPECT_TRUE(app.logLines().contains("Sending command: Night Sleep ON"));
    expectCountersAndLampUntouched();

    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
}

TEST_F(CommandWriterTest, SpinnerStepsThroughItsFrames) {
    station.setSilentFor(5000ms);
    const auto d = send(station::CommandId::NightSleepOff);
    // This is the third frame, index 2, so the spinner must have advanced at least twice. The test
    // on d keeps the condition from following a null pointer if the dialog goes away.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return d && d->spinnerLabel()->text() == QString::fromUtf8("\u2839"); }, 2000));
    d->onCancel();
    ASSERT_TRUE(waitForResultView(d));
}

TEST_F(CommandWriterTest, SilentStationIsRetriedAtMostEveryHalfSecondUntilItAnswers) {
    // With sends about 0.5 s apart, those near 0, 0.5, 1.0 and 1.5 s are ignored and the one near
    // 2.0 s is answered. The check below asks for only three requests, which leaves room for a
    // slow machine.
    station.setSilentFor(1600ms);
    const auto d = send(station::CommandId::NightSleepOn);
    ASSERT_RESULT(d, "\u2714", "Success", "Successfully sent Night Sleep ON command.");

    const auto reqs = station.requests();
    ASSERT_GE(reqs.size(), 3u);
    // The bound is written as i + 1 < size so that the last request, the answered one, is left out
    // and i + 1 stays a valid index.
    for (size_t i = 0; i + 1 < reqs.size(); ++i) {
        EXPECT_EQ(reqs[i].outcome, sim::kOutcomeIgnored);
        // Receipt times jitter a little around the send times the worker spaces.
        EXPECT_GE(reqs[i + 1].timeS - reqs[i].timeS, 0.5 - 0.03) << "attempt " << i;
    }
    EXPECT_EQ(reqs.back().outcome, sim::kOutcomeAnswered);
    // Raised writes are retried silently.
    EXPECT_EQ(app.logLines(), QStringList{"Sending command: Night Sleep ON"});
    expectCountersAndLampUntouched();
}

TEST_F(CommandWriterTest, ErrorResponseClosesTheLinkAndTheNextAttemptReopensIt) {
    // Just one request gets the error response, so the second attempt can succeed.
    station.injectFault(sim::Fault::Exception, 1);
    const auto d = send(station::CommandId::ModbusOnly);
    ASSERT_TRUE(waitForRequests(1));
    // The link is closed only between the failed attempt and the next one, so this has to be
    // observed before waiting for the result; by then the retry has opened it again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ctx().link->isOpen(); }, 2000))
        << "the link stayed open after the error response";
    ASSERT_RESULT(d, "\u2714", "Success", "Successfully sent Modbus Only command.");
    EXPECT_TRUE(ctx().link->isOpen());
    const auto reqs = station.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].outcome, sim::kOutcomeException);
    EXPECT_EQ(reqs[1].outcome, sim::kOutcomeAnswered);
    EXPECT_EQ(reqs[1].address, 43);
    // One request carries both words: starting at address 43, the value 100 goes to register 43
    // and the apply code to register 44.
    EXPECT_EQ(reqs[1].words, (std::vector<uint16_t>{100, station::kModeApplyCode}));
    EXPECT_GE(reqs[1].timeS - reqs[0].timeS, 0.5 - 0.03);
    expectCountersAndLampUntouched();
}

TEST_F(CommandWriterTest, CancelInTheFirstHundredMilliseconds) {
    station.setSilentFor(10000ms);
    const auto d = send(station::CommandId::NightSleepOn);
    // The click follows the send with no wait, so the cancel may arrive before the worker has sent
    // anything.
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(d->run().cancel->isSet());
    ASSERT_RESULT(d, "\u2716", "Cancelled", "Command was cancelled.");
    EXPECT_EQ(buttonColor(d->okButton()), QColor(0x55, 0x55, 0x55));
    EXPECT_TRUE(d->run().workerEnd->waitFor(2s));
    EXPECT_TRUE(app.logLines().filter("acknowledged").isEmpty());
}

TEST_F(CommandWriterTest, CancelDuringAnAcknowledgedWriteSaysTheCommandIsInEffect) {
    // A link that waits out the slow answer, so the write is acknowledged.
    ASSERT_TRUE(app.connectTcp(port_, "42", kSlowLinkTimeoutS));
    // 400 ms is longer than the fixture's usual 0.3 s time-out but well within the 3.0 s of this
    // link, which leaves a gap for the cancel while the answer is outstanding.
    station.setReplyDelay(400ms);
    const auto d = send(station::CommandId::NightSleepOn);
    // Cancelling only after the station has received the write is what separates this case from a
    // cancel before the send, where the message would be the plain one.
    ASSERT_TRUE(station.waitForRequests(1, 2000ms));
    d->onCancel();
    ASSERT_RESULT(d, "\u2716", "Cancelled", kAcknowledgedMessage);
    EXPECT_EQ(station.reg(48), 1);
    ASSERT_EQ(station.requests().size(), 1u);
    EXPECT_EQ(station.requests()[0].outcome, sim::kOutcomeAnswered);
    EXPECT_EQ(app.logLines().filter("acknowledged by the station"),
              QStringList{"Night Sleep ON acknowledged by the station before the cancel"});
}

TEST_F(CommandWriterTest, TheHourRunsOutAsTimeout) {
    station.setSilentFor(60000ms);
    const auto d = send(station::CommandId::CellularOnly);
    // Two requests show that the worker is already retrying before the clock is moved.
    ASSERT_TRUE(waitForRequests(2));
    // The manual clock jumps the full 3600 s at once, so the window runs out without an hour of
    // waiting.
    app.clock().advance(Seconds(3600));
    ASSERT_RESULT(d, "\u23F1", "Timeout", "Could not send command \u2013 connection timed out.");
    EXPECT_TRUE(d->run().result->snapshot().timeout);
    expectCountersAndLampUntouched();
}

TEST_F(CommandWriterTest, WindowManagerCloseDuringARunCancelsQuietly) {
    station.setSilentFor(60000ms);
    const auto d = send(station::CommandId::NightSleepOn);
    // The copy keeps the cancel flag and the worker's end reachable after the dialog has been
    // deleted.
    const CommandRunState run = d->run();
    QSignalSpy shown(d.data(), &CommandDialog::resultShown);
    QSignalSpy closed(d.data(), &CommandDialog::closedDuringRun);
    ASSERT_TRUE(waitForRequests(1));

    d->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(run.cancel->isSet());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.workerEnd->isSet(); }, 3000))
        << "the worker went on after its dialog was closed";
    // Counted after the worker has ended, so any later increase would be a request sent on behalf
    // of a closed dialog.
    const size_t sent = station.requests().size();
    // The worker has ended, so whatever it posted is queued by now: deliver it. Nothing may
    // touch the deleted dialog (its timers went with it).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(openDialogs(), 0u);
    EXPECT_EQ(station.requests().size(), sent);
}

// The code is what the simulator is set to report as its outcome; the other fields are the texts
// the dialog must show for it.
struct AutoNormCase {
    uint16_t code;
    const char* title;
    const char* message;
    const char* icon;
};

// Walks through the four known outcomes, 1 to 4, and then 0 and 5 just outside them, which must
// both end as an unknown error.
TEST_F(CommandWriterTest, AutoNormalizationReportsTheStationsOutcome) {
    const AutoNormCase cases[] = {
        {1, "Success", "Normalization success! Update values to see new readings.", "\u2714"},
        {2, "Failed",
         "Normalization failed \u2013 did not pass final test. Check for shadows or soiling.",
         "\u2716"},
        {3, "Failed", "Normalization failed \u2013 not enough sunlight.", "\u2716"},
        {4, "Not Required", "Normalization not required (cells already matched).", "\u2716"},
        {0, "Failed", "Normalization failed \u2013 unknown error.", "\u2716"},
        {5, "Failed", "Normalization failed \u2013 unknown error.", "\u2716"},
    };
    NormalizationPanel& panel = app.app().normalization();
    for (const AutoNormCase& c : cases) {
        SCOPED_TRACE(c.code);
        auto cfg = station.config();
        cfg.autoNormCode = c.code;
        cfg.autoNormDelay = 150ms;  // a few busy answers first
        station.setConfig(cfg);
        station.clearRequests();
        // Both fields start with a value so that the empty strings checked below show that
        // starting the command cleared them.
        ctx().fields.set(Field::normC, "3");
        ctx().fields.set(Field::normD, "-2");

        const auto d = track(panel.onAutoNormalize());
        EXPECT_EQ(ctx().fields.get(Field::normC), "");
        EXPECT_EQ(ctx().fields.get(Field::normD), "");
        ASSERT_RESULT(d, c.icon, c.title, c.message);
        EXPECT_EQ(ctx().fields.get(Field::normResult), QString::fromUtf8(c.title));

        const auto reqs = station.requests();
        ASSERT_GE(reqs.size(), 2u);
        EXPECT_EQ(reqs[0].function, kWriteMultiple);
        EXPECT_EQ(reqs[0].address, 44);
        EXPECT_EQ(reqs[0].words, std::vector<uint16_t>{station::kAutoNormCode});
        // Request 0 is the write of the start code; from index 1 on there must be only
        // single-register reads of 46.
        for (size_t i = 1; i < reqs.size(); ++i) {
            EXPECT_EQ(reqs[i].function, kReadHolding);
            EXPECT_EQ(reqs[i].address, 46);
            EXPECT_EQ(reqs[i].count, 1);
        }
        // The first usable answer ends the wait, whatever its code.
        EXPECT_EQ(reqs.back().outcome, sim::kOutcomeAnswered);
        // The last read is left out because it is the answered one; the reads before it met a
        // station that was still busy and replied with an exception.
        for (size_t i = 1; i + 1 < reqs.size(); ++i) {
            EXPECT_EQ(reqs[i].outcome, sim::kOutcomeException);
        }
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    }
    // One line for each of the six cases: the log is not cleared inside the loop.
    EXPECT_EQ(app.logLines().count("Auto-Normalizing... please wait up to 90 seconds."), 6);
    expectCountersAndLampUntouched();
}

TEST_F(CommandWriterTest, AutoNormalizationWithoutAnAnswerIsUnknown) {
    auto cfg = station.config();
    // A delay of one hour keeps the station busy for the whole test, so the wait can end only by
    // its time limit.
    cfg.autoNormDelay = std::chrono::hours(1);
    station.setConfig(cfg);
    const auto d = track(app.app().normalization().onAutoNormalize());
    ASSERT_TRUE(waitForRequests(3));  // the write and two busy reads of 46
    // Passes the 90 s limit on the manual clock. A run without an outcome is reported as Unknown,
    // not as Failed.
    app.clock().advance(Seconds(90));
    ASSERT_RESULT(d, "\u2716", "Unknown", "No response received.");
    EXPECT_EQ(ctx().fields.get(Field::normResult), "Unknown");
    EXPECT_TRUE(app.logLines().contains("Auto-Normalizing... please wait up to 90 seconds."));
}

TEST_F(CommandWriterTest, ClosedAutoNormalizationLeavesCancelledInTheBox) {
    auto cfg = station.config();
    cfg.autoNormDelay = std::chrono::hours(1);
    station.setConfig(cfg);
    const auto d = track(app.app().normalization().onAutoNormalize());
    // The write and at least one read have gone out, so the close falls into the wait for the
    // outcome.
    ASSERT_TRUE(waitForRequests(2));
    const CommandRunState run = d->run();
    d->close();
    // Checked straight after close with no event processing in between, so the text must be set
    // during the close itself.
    EXPECT_EQ(ctx().fields.get(Field::normResult), "Cancelled");
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.workerEnd->isSet(); }, 3000));
}

}  // namespace
}  // namespace nivo::test
