// Continuous reading against the simulated station over TCP: when reads start, what stops them,
// and what they leave on the panel. Time is moved on with the test clock; the poll interval is
// compared on that clock, so real time only matters for the 20 ms ticks.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "core/link/device_link.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/support/app_fixture.h"
#include "ui/button_groups.h"
#include "ui/display_fields.h"
#include "ui/widgets/widgets.h"
#include "values/values_panel.h"

namespace nivo {
namespace {

constexpr int kWaitMs = 5000;          // upper bound for something that should happen soon
constexpr uint64_t kSomeTicks = 5;     // ticks to let run where nothing may happen
constexpr double kLinkTimeoutS = 0.3;  // a silent station fails a read this fast

class PollingTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
        ASSERT_TRUE(t_.connectTcp(port_, "42", kLinkTimeoutS));
        // Every read counts a try first; note when it started by the time the panel read off
        // its clock for it (the tick's own reading, just before the read).
        QObject::connect(&t_.ctx().fields, &DisplayFields::changed,
                         [this](Field key, const QString& text) {
                             if (key == Field::tries && text != "0") {
                                 starts_.push_back(t_.clock().lastRead());
                             }
                         });
    }

    MeasurementPanel& panel() { return t_.app().measurement(); }
    QString field(Field key) { return t_.ctx().fields.get(key); }
    int count(Field key) { return field(key).toInt(); }
    [[nodiscard]] bool waitForReads(std::size_t n) {
        return QTest::qWaitFor([&] { return starts_.size() >= n; }, kWaitMs);
    }
    // Lets the running chain tick a few times (each tick reads the clock once), so that a check
    // that no read happened means the ticks ran and chose not to read.
    void letTicksRun() {
        const uint64_t before = t_.clock().reads();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return t_.clock().reads() >= before + kSomeTicks; }, kWaitMs))
            << "the chain stopped ticking";
    }
    // A stopped chain: once its last tick has run, nothing is scheduled that could read.
    void expectChainEnded() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().pollTickPending(); }, kWaitMs));
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel().pollTickPending());
    }
    void advance(double s) { t_.clock().advance(Seconds(s)); }
    void expectReadsSpacedBy(double intervalS) {
        for (std::size_t i = 1; i < starts_.size(); ++i) {
            EXPECT_GE((starts_[i] - starts_[i - 1]).count(), intervalS) << "read " << i;
        }
    }
    void expectIdleButtons(bool connected) {
        EXPECT_FALSE(panel().keepUpdating());
        EXPECT_FALSE(panel().stopButton()->isEnabled());
        EXPECT_EQ(buttonColor(panel().stopButton()), kGray);
        EXPECT_EQ(buttonHoverColor(panel().stopButton()), kGray);
        EXPECT_EQ(panel().keepButton()->isEnabled(), connected);
        for (const GroupedButton& g : t_.ctx().groups.settingsButtons()) {
            EXPECT_EQ(g.button->isEnabled(), connected) << g.button->text().toStdString();
        }
    }

    sim::Station station_;
    uint16_t port_ = 0;
    test::TestApp t_;
    std::vector<Seconds> starts_;
};

TEST_F(PollingTest, ReadsAtOnceThenEveryIntervalAndANewIntervalAppliesFromTheNextTick) {
    // Only advance() moves the panel's clock here, so "not yet" below holds under any load.
    t_.clock().freeze();
    QTest::mouseClick(panel().keepButton(), Qt::LeftButton);
    ASSERT_EQ(starts_.size(), 1u);  // the first read happens at once
    EXPECT_TRUE(panel().keepUpdating());
    EXPECT_FALSE(panel().keepButton()->isEnabled());
    EXPECT_EQ(buttonColor(panel().keepButton()), kThemeBlue);  // disabled in state only
    EXPECT_TRUE(panel().stopButton()->isEnabled());
    EXPECT_EQ(buttonColor(panel().stopButton()), kStopColor);
    EXPECT_EQ(buttonHoverColor(panel().stopButton()), kStopHover);
    EXPECT_TRUE(panel().updateOnceButton()->isEnabled());
    for (const GroupedButton& g : t_.ctx().groups.settingsButtons()) {
        EXPECT_FALSE(g.button->isEnabled());
    }
    EXPECT_EQ(panel().lampColor(), "green");

    // every 5 s by default
    advance(4.5);
    letTicksRun();
    EXPECT_EQ(starts_.size(), 1u);
    advance(0.5);
    ASSERT_TRUE(waitForReads(2));
    advance(5.0);
    ASSERT_TRUE(waitForReads(3));

    // 0.5 s chosen 1 s after a read: the next tick reads, then every half second
    advance(1.0);
    panel().onScanRateChange("0.5");
    ASSERT_TRUE(waitForReads(4));
    for (int i = 0; i < 3; ++i) {
        advance(0.5);
        ASSERT_TRUE(waitForReads(5 + i));
    }
    expectReadsSpacedBy(0.5);
    EXPECT_EQ(field(Field::tries), QString::number(starts_.size()));
    EXPECT_EQ(field(Field::success), field(Field::tries));
    EXPECT_EQ(station_.requests().size(), starts_.size());

    // "Update Values Once" reads in between without moving the chain's schedule
    const Seconds last = panel().pollLast();
    panel().onUpdateOnce();
    EXPECT_EQ(panel().pollLast(), last);
}

TEST_F(PollingTest, FailedReadsDontStopTheChain) {
    panel().onScanRateChange("0.5");
    panel().onKeepUpdating();
    ASSERT_EQ(count(Field::success), 1);

    // Real time drives reads too at this interval, so counts are "at least".
    const auto failuresReach = [&](int n) {
        return QTest::qWaitFor(
            [&] {
                advance(0.5);
                return count(Field::failures) >= n;
            },
            kWaitMs);
    };
    station_.setSilentFor(std::chrono::milliseconds(1000));
    ASSERT_TRUE(failuresReach(1));
    EXPECT_EQ(panel().lampColor(), "red");
    EXPECT_TRUE(panel().keepUpdating());

    station_.stopTcp();  // the station goes away: reads fail, the link is closed
    const int before = count(Field::failures);
    ASSERT_TRUE(failuresReach(before + 2));  // and reopening it fails as well
    EXPECT_FALSE(t_.ctx().link->isOpen());
    EXPECT_EQ(count(Field::success), 1);

    ASSERT_EQ(station_.listenTcp("127.0.0.1", port_), port_);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            advance(0.5);
            return count(Field::success) >= 2;
        },
        kWaitMs));
    EXPECT_EQ(panel().lampColor(), "green");
    EXPECT_TRUE(panel().keepUpdating());
    EXPECT_EQ(count(Field::tries), count(Field::success) + count(Field::failures));
    expectReadsSpacedBy(0.5);
}

TEST_F(PollingTest, ClearDuringPollingRestartsTheCounters) {
    panel().onKeepUpdating();
    advance(5.0);
    ASSERT_TRUE(waitForReads(2));
    QTest::mouseClick(panel().clearButton(), Qt::LeftButton);
    EXPECT_EQ(panel().triesEntry()->text(), "0");
    EXPECT_EQ(panel().failuresEntry()->text(), "0");
    EXPECT_EQ(panel().successEntry()->text(), "0");
    advance(5.0);
    ASSERT_TRUE(waitForReads(3));
    EXPECT_EQ(panel().triesEntry()->text(), "1");
    EXPECT_EQ(panel().successEntry()->text(), "1");
    EXPECT_EQ(t_.logLines().back(), "Values updated successfully (try #1)");
}

TEST_F(PollingTest, StopEndsTheChainAndLeavesTheLampAsItWas) {
    panel().onKeepUpdating();
    ASSERT_EQ(panel().lampColor(), "green");
    QTest::mouseClick(panel().stopButton(), Qt::LeftButton);
    EXPECT_EQ(panel().lampColor(), "green");
    expectIdleButtons(true);
    EXPECT_EQ(buttonColor(panel().keepButton()), kThemeBlue);

    expectChainEnded();
    advance(60.0);
    expectChainEnded();
    EXPECT_EQ(starts_.size(), 1u);

    // failed last read: red stays red
    station_.setExceptionFor(station::kRegTempCell, modbus::ExceptionCode::ServerDeviceFailure);
    panel().onKeepUpdating();
    ASSERT_EQ(panel().lampColor(), "red");
    panel().onStop();
    EXPECT_EQ(panel().lampColor(), "red");
}

TEST_F(PollingTest, StopThenKeepBeforeTheNextTickKeepsOneChainAndTheInterval) {
    // Only advance() moves the panel's clock here, so "not yet" below holds under any load.
    t_.clock().freeze();
    panel().onKeepUpdating();
    ASSERT_EQ(starts_.size(), 1u);
    // within the same 20 ms: the stopped chain's tick is still pending and carries on
    panel().onStop();
    panel().onKeepUpdating();
    EXPECT_TRUE(panel().pollTickPending());
    EXPECT_TRUE(panel().keepUpdating());
    EXPECT_TRUE(panel().stopButton()->isEnabled());
    EXPECT_EQ(starts_.size(), 1u);

    advance(2.5);
    letTicksRun();
    EXPECT_EQ(starts_.size(), 1u);
    for (std::size_t n = 2; n <= 4; ++n) {
        advance(2.5);
        ASSERT_TRUE(waitForReads(n));
        letTicksRun();
        EXPECT_EQ(starts_.size(), n);  // one read per interval, not one per chain
        advance(2.5);
        letTicksRun();
        EXPECT_EQ(starts_.size(), n);
    }
    expectReadsSpacedBy(5.0);

    // once the stopped chain has ended, "Keep Updating Values" starts afresh and reads at once
    panel().onStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().pollTickPending(); }, kWaitMs));
    panel().onKeepUpdating();
    EXPECT_EQ(starts_.size(), 5u);
}

TEST_F(PollingTest, DisconnectAndReconnectStopContinuousReading) {
    t_.app().connectionState().setDialogOpener({});  // Reconnect opens no dialog here
    for (QAction* action : {t_.app().window().actDisconnect(), t_.app().window().actReconnect()}) {
        SCOPED_TRACE(action->text().toStdString());
        starts_.clear();
        panel().onKeepUpdating();
        ASSERT_EQ(starts_.size(), 1u);
        action->trigger();
        expectIdleButtons(false);
        EXPECT_EQ(buttonColor(panel().keepButton()), kDisabledColor);
        expectChainEnded();
        advance(30.0);
        expectChainEnded();
        EXPECT_EQ(starts_.size(), 1u);

        // connected again: idle, and "Keep Updating Values" starts one chain
        ASSERT_TRUE(t_.connectTcp(port_, "42", kLinkTimeoutS));
        expectIdleButtons(true);
        EXPECT_EQ(buttonColor(panel().keepButton()), kThemeBlue);
        QTest::mouseClick(panel().keepButton(), Qt::LeftButton);
        advance(5.0);
        ASSERT_TRUE(waitForReads(3));
        letTicksRun();
        EXPECT_EQ(starts_.size(), 3u);
        panel().onStop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().pollTickPending(); }, kWaitMs));
    }
}

TEST_F(PollingTest, KeepUpdatingAtHalfASecondFillsTheValues) {
    const std::array<uint16_t, station::kMeasBlockCount> words{812,   790, 2675,  1005,  29,  9712,
                                                               65533, 2,   32768, 65535, 3300};
    for (uint16_t r = 0; r < words.size(); ++r)
        station_.setReg(r, words[r]);

    QComboBox* combo = panel().scanRateCombo();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "0.5");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(t_.logLines(), QStringList{"Scan rate changed to: 0.5 seconds"});

    QTest::mouseClick(panel().keepButton(), Qt::LeftButton);
    // real time only: the test clock moves with it
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts_.size() >= 4; }, kWaitMs));
    panel().onStop();
    expectReadsSpacedBy(0.5);

    const std::vector<std::pair<Field, QString>> shown{
        {Field::gC, "812"},     {Field::gD, "790"},   {Field::iC, "2.675"},
        {Field::iD, "1.005"},   {Field::SL, "0.29"},  {Field::SR, "0.9712"},
        {Field::normC, "-3"},   {Field::normD, "2"},  {Field::tC, "-327.68"},
        {Field::tD, "-327.68"}, {Field::tE, "-0.01"}, {Field::LTO, "3.300"}};
    for (const auto& [key, text] : shown)
        EXPECT_EQ(field(key), text) << fieldName(key).toStdString();
    const QFrame* gCBox = t_.app().values().valBoxes().front();
    EXPECT_EQ(gCBox->findChild<QLabel*>(QStringLiteral("value"))->text(), "812");

    const QString tries = field(Field::tries);
    EXPECT_EQ(tries.toULongLong(), starts_.size());
    EXPECT_EQ(field(Field::success), tries);
    EXPECT_EQ(field(Field::failures), "0");
    EXPECT_EQ(t_.logLines().back(),
              QStringLiteral("Values updated successfully (try #%1)").arg(tries));
    for (const sim::RequestRecord& r : station_.requests()) {
        EXPECT_EQ(r.function, 3);
        EXPECT_EQ(r.address, 0);
        EXPECT_EQ(r.count, 11);
        EXPECT_EQ(r.unit, 42);
    }
}

}  // namespace
}  // namespace nivo
