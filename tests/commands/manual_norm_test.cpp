// Manual normalization: its input checks and its two-step write, against the station simulator
// over TCP.
#include <QPushButton>
#include <QRegularExpression>

#include "commands/manual_norm.h"
#include "commands/normalization_panel.h"
#include "core/input/manual_norm_input.h"
#include "core/link/device_link.h"
#include "tests/commands/command_fixture.h"
#include "tests/support/hostile_texts.h"
#include "ui/widgets/widgets.h"

namespace nivo::test {
namespace {

using namespace std::chrono_literals;

// Puts a text into one of the two normalization fields and starts the manual command, which first
// writes an apply code to register 44 and then the value to register 6 or 7. The tests fail or
// delay one step at a time and read the station's record to see whether the other step was sent,
// repeated or left out. Bad texts must stop at a warning box, before there is a dialog or a
// request.
class ManualNormTest : public CommandTest {
protected:
    // The register decides which field is filled, and the writer gets that field's key and reads
    // the text from it. A rejected text gives a null pointer, which track passes on without
    // registering a worker.
    QPointer<CommandDialog> update(uint16_t reg, const QString& text) {
        const Field key = reg == station::kRegNormClean ? Field::normCUpdate : Field::normDUpdate;
        ctx().fields.set(key, text);
        return track(writeNormManual(ctx(), reg, key));
    }
};

TEST_F(ManualNormTest, CleanCellPlusThirty) {
    // The spaces and the plus sign must be dropped on the way: the command name, the message and
    // the written word below all show plain 30.
    ctx().fields.set(Field::normCUpdate, " +30 ");
    QTest::mouseClick(app.app().normalization().updateCButton(), Qt::LeftButton);
    const auto d = track(app.app().window().findChild<CommandDialog*>());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Writing Normalisation Value");
    EXPECT_EQ(d->captionLabel()->text(), "Sending normalisation command:");
    EXPECT_EQ(d->nameLabel()->text(), QString::fromUtf8("Manual Norm \u2013 Clean (reg 6) = 30"));
    ASSERT_RESULT(d, "\u2714", "Success", "Clean normalisation value set to 30.");
    EXPECT_EQ(buttonColor(d->okButton()), QColor(0x2e, 0x7d, 0x32));

    const auto reqs = station.requests();
    // Exactly two requests in this order: the code to register 44, then the value to register 6.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].function, 0x10);
    EXPECT_EQ(reqs[0].address, 44);
    EXPECT_EQ(reqs[0].words, std::vector<uint16_t>{station::kManualNormCode});
    EXPECT_EQ(reqs[1].function, 0x10);
    EXPECT_EQ(reqs[1].address, 6);
    EXPECT_EQ(reqs[1].words, std::vector<uint16_t>{30});
    EXPECT_EQ(reqs[1].outcome, sim::kOutcomeAnswered);
    EXPECT_EQ(
        app.logLines(),
        QStringList{QString::fromUtf8("Sending command: Manual Norm \u2013 Clean (reg 6) = 30")});
    EXPECT_EQ(ctx().reader.failures(), 0);
    EXPECT_EQ(ctx().reader.lamp(), Lamp::Gray);
}

// A register holds 16 unsigned bits, so a negative value is sent in two's complement: -1 becomes
// 65536 - 1 = 65535.
TEST_F(ManualNormTest, SoiledCellMinusOneIsTheWord65535) {
    const auto d = update(station::kRegNormSoiled, "-1");
    ASSERT_RESULT(d, "\u2714", "Success", "Soiled normalisation value set to -1.");
    const auto reqs = station.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].address, 7);
    EXPECT_EQ(reqs[1].words, std::vector<uint16_t>{65535});
    EXPECT_EQ(station.reg(7), 65535);
}

TEST_F(ManualNormTest, SilentStationLogsEachAttemptThenTimesOut) {
    station.setSilentFor(60000ms);
    const auto d = update(station::kRegNormClean, "5");
    ASSERT_TRUE(waitForRequests(3));
    // The command's window is 30 s on the manual clock, which stands still until it is advanced
    // here.
    app.clock().advance(Seconds(30));
    ASSERT_RESULT(d, "\u23F1", "Timeout", "Could not send command \u2013 connection timed out.");
    // After the worker has ended no further attempt can be added, so the record copied next is
    // complete.
    ASSERT_TRUE(d->run().workerEnd->waitFor(2s));

    const auto reqs = station.requests();
    // Each request must be a try of step one: without its acknowledgement the value must not go
    // out.
    for (const auto& r : reqs) {
        EXPECT_EQ(r.address, 44);
        EXPECT_EQ(r.outcome, sim::kOutcomeIgnored);
    }
    for (size_t i = 0; i + 1 < reqs.size(); ++i) {
        EXPECT_GE(reqs[i + 1].timeS - reqs[i].timeS, 0.5 - 0.03);
    }
    // A function instead of a stored list, because it is called again on each poll while log lines
    // may still be arriving.
    const auto stepOneLines = [&] {
        return app.logLines().filter(QRegularExpression("^Norm step 1 error: .+$"));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return size_t(stepOneLines().size()) == reqs.size(); }, 2000))
        << stepOneLines().size() << " log lines for " << reqs.size() << " attempts";
    // The one extra line is the "Sending command" line; each remaining line belongs to one failed
    // attempt.
    EXPECT_EQ(app.logLines().size(), stepOneLines().size() + 1);
    EXPECT_EQ(ctx().reader.failures(), 0);
}

TEST_F(ManualNormTest, ErrorResponseToTheValueWriteIsAnErrorAtOnce) {
    // The fault is tied to register 6, so the apply code to register 44 is still accepted and only
    // the second step fails.
    station.setExceptionFor(6, modbus::ExceptionCode::ServerDeviceFailure);
    const auto d = update(station::kRegNormClean, "12");
    ASSERT_RESULT(d, "\u2716", "Error",
                  "Apply code sent but device returned an error on value write.");
    EXPECT_EQ(buttonColor(d->okButton()), QColor(0x55, 0x55, 0x55));
    const auto reqs = station.requests();
    // Two requests and no more: an error response to the value ends the command, whereas one to
    // the apply code is retried.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].outcome, sim::kOutcomeAnswered);
    EXPECT_EQ(reqs[1].outcome, sim::kOutcomeException);
    // The station answered: the link stays open.
    EXPECT_TRUE(ctx().link->isOpen());
}

TEST_F(ManualNormTest, ErrorResponseToTheApplyCodeClosesAndRetries) {
    // Hits only the first request, which is the apply code; the repeat goes through.
    station.injectFault(sim::Fault::Exception, 1);
    const auto d = update(station::kRegNormSoiled, "-30");
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ctx().link->isOpen(); }, 2000));
    ASSERT_RESULT(d, "\u2714", "Success", "Soiled normalisation value set to -30.");
    const auto reqs = station.requests();
    // The refused apply code, its repeat, and then the value: the value is sent once, after the
    // accepted code.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].outcome, sim::kOutcomeException);
    EXPECT_EQ(reqs[1].address, 44);
    EXPECT_EQ(reqs[2].address, 7);
    // The cast gives the same word the station must receive: 65536 - 30 = 65506.
    EXPECT_EQ(reqs[2].words, std::vector<uint16_t>{static_cast<uint16_t>(-30)});
    // An error response to step one leaves no log line, unlike a missing answer, which is logged
    // for each attempt.
    EXPECT_TRUE(app.logLines().filter("Norm step").isEmpty());
}

TEST_F(ManualNormTest, CancelDuringAnAcknowledgedStepOneStillSendsTheValue) {
    // A link that waits out the slow answer, so the write is acknowledged.
    ASSERT_TRUE(app.connectTcp(port_, "42", kSlowLinkTimeoutS));
    station.setReplyDelay(400ms);
    const auto d = update(station::kRegNormClean, "7");
    // The apply code has arrived but its answer is still 400 ms away, so the cancel lands in the
    // middle of step one.
    ASSERT_TRUE(station.waitForRequests(1, 2000ms));
    d->onCancel();
    ASSERT_RESULT(d, "\u2716", "Cancelled", kAcknowledgedMessage);
    // The value write belongs to the same worker, so the requests are counted only once it has
    // ended.
    ASSERT_TRUE(d->run().workerEnd->waitFor(3s));
    const auto reqs = station.requests();
    // The cancel does not stop the second step once the first is acknowledged: the value 7 still
    // reaches register 6.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].address, 6);
    EXPECT_EQ(reqs[1].words, std::vector<uint16_t>{7});
    EXPECT_EQ(station.reg(6), 7);
    EXPECT_EQ(app.logLines().filter("acknowledged by the station"),
              QStringList{manualNormCommandName(station::kRegNormClean, 7) +
                          " acknowledged by the station before the cancel"});
}

TEST_F(ManualNormTest, CancelDuringAFailingStepOneSendsNothingMore) {
    station.setSilentFor(60000ms);
    const auto d = update(station::kRegNormClean, "7");
    ASSERT_TRUE(waitForRequests(1));
    d->onCancel();
    ASSERT_RESULT(d, "\u2716", "Cancelled", "Command was cancelled.");
    ASSERT_TRUE(d->run().workerEnd->waitFor(3s));
    // Step one got no answer before the cancel, so no request may carry the value to register 6.
    for (const auto& r : station.requests())
        EXPECT_EQ(r.address, 44);
    EXPECT_TRUE(app.logLines().filter("acknowledged").isEmpty());
}

// A null entered text selects the "whole number" message; otherwise it is the number the range
// message must quote, which can differ from the typed text: "+0031" is quoted as 31.
struct WarningCase {
    const char* text;
    const char* title;  // nullptr: accepted
    const char* entered;
};

// The texts fall into two groups: those that are not whole numbers in plain digits, and whole
// numbers outside -30 to +30. The twenty-digit number is too large for a 64-bit integer, yet it
// must be reported as out of range and quoted in full, not as invalid.
TEST_F(ManualNormTest, BadValuesGiveAWarningAndSendNothing) {
    const WarningCase cases[] = {
        {"", "Invalid Value", nullptr},
        {" ", "Invalid Value", nullptr},
        {"2.5", "Invalid Value", nullptr},
        {"abc", "Invalid Value", nullptr},
        {"+", "Invalid Value", nullptr},
        {"--1", "Invalid Value", nullptr},
        {"0x1", "Invalid Value", nullptr},
        {"1e1", "Invalid Value", nullptr},
        {"\u0663", "Invalid Value", nullptr},
        {"31", "Out of Range", "31"},
        {"-31", "Out of Range", "-31"},
        {"99999999999999999999", "Out of Range", "99999999999999999999"},
        {"+0031", "Out of Range", "31"},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each case so that the count of one below covers this text alone.
        app.popups().boxes.clear();
        const auto d = update(station::kRegNormSoiled, QString::fromUtf8(c.text));
        EXPECT_TRUE(d.isNull());
        EXPECT_EQ(openDialogs(), 0u);
        ASSERT_EQ(app.popups().boxes.size(), 1u);
        const PopupRecord& box = app.popups().boxes[0];
        EXPECT_EQ(box.kind, "warning");
        EXPECT_EQ(box.title, c.title);
        const QString expected =
            c.entered == nullptr
                ? QStringLiteral("Please enter a whole number between -30 and +30.")
                : QStringLiteral("Normalisation value must be between -30 and +30.\nEntered: %1")
                      .arg(c.entered);
        EXPECT_EQ(box.message, expected);
    }
    // Checked once after the loop: the record and the log are not cleared between cases, so a
    // request or line from any of them would show here.
    EXPECT_TRUE(station.requests().empty());
    EXPECT_TRUE(app.logLines().isEmpty());
}

// Both normalization inputs against every hostile text: a warning and nothing sent, except for
// the two that are values in range.
TEST_F(ManualNormTest, HostileTextsInBothInputs) {
    for (const uint16_t reg : {station::kRegNormClean, station::kRegNormSoiled}) {
        for (const HostileText& h : hostileTexts()) {
            SCOPED_TRACE(std::to_string(reg) + " " + h.name);
            if (h.name == "zero" || h.name == "minus one") continue;  // values in range
            app.popups().boxes.clear();
            EXPECT_TRUE(update(reg, h.text).isNull());
            ASSERT_EQ(app.popups().boxes.size(), 1u);
            const PopupRecord& box = app.popups().boxes[0];
            EXPECT_EQ(box.kind, "warning");
            // A whole number must get the range warning with its own text quoted; any other text
            // gets the plain one.
            if (isHostileWholeNumber(h)) {
                EXPECT_EQ(box.title, "Out of Range");
                EXPECT_EQ(box.message,
                          "Normalisation value must be between -30 and +30.\nEntered: " + h.text);
            } else {
                EXPECT_EQ(box.title, "Invalid Value");
                EXPECT_EQ(box.message, "Please enter a whole number between -30 and +30.");
            }
        }
    }
    EXPECT_EQ(openDialogs(), 0u);
    EXPECT_TRUE(station.requests().empty());
    EXPECT_TRUE(app.logLines().isEmpty());
}

// Tries -30 and +30 themselves, one on each cell, so a strict comparison at either end would be
// caught.
TEST_F(ManualNormTest, BothEndsOfTheRangeAreAccepted) {
    const auto low = update(station::kRegNormSoiled, "-30");
    ASSERT_RESULT(low, "\u2714", "Success", "Soiled normalisation value set to -30.");
    // The first dialog is dismissed before the second command starts, so the two runs do not
    // overlap.
    QTest::mouseClick(low->okButton(), Qt::LeftButton);
    const auto high = update(station::kRegNormClean, " +30 ");
    ASSERT_RESULT(high, "\u2714", "Success", "Clean normalisation value set to 30.");
    EXPECT_TRUE(app.popups().boxes.empty());
}

}  // namespace
}  // namespace nivo::test
