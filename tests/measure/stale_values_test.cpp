// Whatever goes wrong on the wire, the values shown are the station's latest answer: a late,
// garbled or misaddressed reply must never be shown as if it answered a later request.
#include <gtest/gtest.h>

#include "app/display_fields.h"
#include "device/register_reads.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "tests/support/app_fixture.h"

namespace nivo {
namespace {

constexpr double kLinkTimeoutS = 0.2;
constexpr std::chrono::milliseconds kLateBy{300};  // after the time-out, before the next reply

TEST(StaleValuesTest, BoxesShowTheLatestAnswerAfterEveryKindOfFault) {
    sim::StationConfig cfg;
    cfg.sequence_mode = true;  // register 0 counts the answered reads: every answer differs
    sim::Station station(cfg);
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    station.setLateDelay(kLateBy);

    test::TestApp t;
    ASSERT_TRUE(t.connectTcp(port, "42", kLinkTimeoutS));
    MeasurementPanel& panel = t.app().measurement();

    using F = sim::Fault;
    for (F fault : {F::Late, F::Garbage, F::Truncated, F::WrongTransaction, F::WrongProtocol,
                    F::BadMbapLength, F::WrongUnit, F::WrongFunction, F::WrongByteCount,
                    F::TrailingBytes, F::SplitBytes, F::DropConnection, F::Silent,
                    F::Exception}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const QString before = t.ctx().sv.get(field::gC);
        station.injectFault(fault);
        panel.on_update_once();
        const QString afterFault = t.ctx().sv.get(field::gC);
        // a failed read leaves the boxes alone; a read that got through shows what was answered
        if (afterFault != before) EXPECT_EQ(afterFault, QString::number(station.reg(0)));

        panel.on_update_once();
        EXPECT_EQ(t.ctx().reader.lamp(), Lamp::Green);
        EXPECT_EQ(t.ctx().sv.get(field::gC), QString::number(station.reg(0)));
    }
}

}  // namespace
}  // namespace nivo
