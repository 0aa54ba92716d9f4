// Whatever goes wrong on the wire, the values shown are the station's latest answer: a late,
// garbled or misaddressed reply must never be shown as if it answered a later request.
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "core/link/register_reads.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "tests/support/app_fixture.h"
#include "tests/support/serial_pair.h"
#include "ui/display_fields.h"

namespace nivo {
namespace {

constexpr double kLinkTimeoutS = 0.2;
constexpr std::chrono::milliseconds kLateBy{300};  // after the time-out, before the next reply

struct FaultOutcome {
    sim::Fault fault;
    bool shown;  // the read still ends with an answer (after the link's retries), so it is shown
};

TEST(StaleValuesTest, BoxesShowTheLatestAnswerAfterEveryKindOfFault) {
    sim::StationConfig cfg;
    cfg.sequenceMode = true;  // register 0 counts the answered reads: every answer differs
    sim::Station station(cfg);
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    station.setLateDelay(kLateBy);

    test::TestApp t;
    ASSERT_TRUE(t.connectTcp(port, "42", kLinkTimeoutS));
    MeasurementPanel& panel = t.app().measurement();

    // Over TCP the link retries a try that got silence, a lost connection or a stream that lost
    // its place; a complete reply that fails its checks and an exception are final.
    using F = sim::Fault;
    const FaultOutcome cases[] = {
        {F::Late, true},
        {F::Garbage, true},
        {F::Truncated, true},
        {F::WrongTransaction, true},
        {F::WrongProtocol, true},
        {F::BadMbapLength, true},
        {F::WrongUnit, true},
        {F::WrongFunction, false},
        {F::WrongByteCount, false},
        {F::TrailingBytes, true},
        {F::SplitBytes, true},
        {F::DropConnection, true},
        {F::Silent, true},
        {F::Exception, false},
    };
    for (const FaultOutcome& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        const QString before = t.ctx().fields.get(Field::gC);
        station.injectFault(c.fault);
        panel.onUpdateOnce();
        EXPECT_EQ(t.ctx().reader.lamp(), c.shown ? Lamp::Green : Lamp::Red);
        EXPECT_EQ(t.ctx().fields.get(Field::gC),
                  c.shown ? QString::number(station.reg(0)) : before);

        panel.onUpdateOnce();
        EXPECT_EQ(t.ctx().reader.lamp(), Lamp::Green);
        EXPECT_EQ(t.ctx().fields.get(Field::gC), QString::number(station.reg(0)));
    }
}

// A station that answers every other request later than the link's time-out, during continuous
// reading. The late answer must never be shown: each value shown answers the request the station
// received last when it is shown, so in sequence mode it equals the station's request count.
enum class Wire { Rtu, Tcp };

struct LateCase {
    const char* name;
    Wire wire;
};

class LateAnswerTest : public ::testing::TestWithParam<LateCase> {};

constexpr std::chrono::milliseconds kLateAnswer{400};  // after the time-out, within the settling
constexpr double kReadTimeoutS = 0.3;
// The line's settle window after a failed read, widened from its 0.2 s so that the late answer
// lands well inside it on a slow machine (or under a race detector).
constexpr Seconds kSettleWindow{0.8};
constexpr int kLateEvery = 2;
constexpr size_t kReads = 8;
constexpr int kWaitMs = 20000;
constexpr double kScanIntervalS = 5.0;  // the default: the test clock is moved past it
constexpr std::chrono::milliseconds kStationCatchUp{5000};

TEST_P(LateAnswerTest, ContinuousReadingNeverShowsAnAnswerToAnEarlierRequest) {
    sim::StationConfig cfg;
    cfg.sequenceMode = true;
    test::PairHold hold;
    sim::Station station(cfg);
    test::TestApp t;
    if (GetParam().wire == Wire::Rtu) {
        const std::string pty = test::serveOverSerial(station, hold);
        ASSERT_FALSE(pty.empty());
        ASSERT_TRUE(t.connectSerial(pty, "42", 19200, kReadTimeoutS, kSettleWindow));
    } else {
        const uint16_t port = station.listenTcp();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(t.connectTcp(port, "42", kReadTimeoutS));
    }
    station.answerLate(kLateAnswer, kLateEvery);

    struct Shown {
        int value;
        size_t request;  // how many requests the station had received when it was shown
    };
    std::vector<Shown> shown;
    QObject::connect(&t.ctx().fields, &DisplayFields::changed, [&](Field key, const QString& text) {
        if (key != Field::gC) return;
        // Every try sends at least one request; on a serial line the station
        // may not have read the latest one yet.
        const auto tries = static_cast<size_t>(t.ctx().fields.get(Field::tries).toInt());
        EXPECT_TRUE(station.waitForRequests(tries, kStationCatchUp));
        shown.push_back({text.toInt(), station.requests().size()});
    });

    MeasurementPanel& panel = t.app().measurement();
    panel.onKeepUpdating();
    const auto reads = [&] {
        return static_cast<size_t>(t.ctx().fields.get(Field::tries).toInt());
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            t.clock().advance(Seconds(kScanIntervalS));
            return reads() >= kReads;
        },
        kWaitMs));
    panel.onStop();

    // Half of the answers come on time (all of them over TCP, where a retry gets past the late
    // one), so there is something to look at.
    ASSERT_GE(shown.size(), kReads / kLateEvery - 1);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<size_t>(shown[i].value), shown[i].request)
            << "an answer to an earlier request was shown";
        if (i > 0) {
            EXPECT_GT(shown[i].value, shown[i - 1].value);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Wires, LateAnswerTest,
                         ::testing::Values(LateCase{"Pty", Wire::Rtu}, LateCase{"Tcp", Wire::Tcp}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nivo
