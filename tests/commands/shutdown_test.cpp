// The main window closing while a command worker is inside a request: nothing crashes, the
// worker's late posts are dropped, and it stops sending once its dialog is gone.
#include <gtest/gtest.h>

#include <QTest>

#include "app/display_fields.h"
#include "commands/command_writer.h"
#include "commands/manual_norm.h"
#include "device/register_map.h"
#include "sim/station.h"
#include "tests/support/app_fixture.h"

namespace nivo {
namespace {

constexpr double kLinkTimeoutS = 0.3;

enum class Run { Command, ManualNorm };

class ShutdownTest : public ::testing::TestWithParam<Run> {};

TEST_P(ShutdownTest, WindowGoesWhileAWorkerWaitsOnASilentStation) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    station.setSilentFor(std::chrono::seconds(30));

    auto t = std::make_unique<test::TestApp>();
    ASSERT_TRUE(t->connectTcp(port, "42", kLinkTimeoutS));
    if (GetParam() == Run::Command) {
        ASSERT_NE(write_register_with_retry(t->ctx(), station::command(station::kCmdNightSleepOn),
                                            Seconds(3600), Seconds(0.5)),
                  nullptr);
    } else {
        t->ctx().sv.set(field::normC_update, QStringLiteral("5"));
        ASSERT_NE(write_norm_manual(t->ctx(), station::kRegNormClean, field::normC_update),
                  nullptr);
    }
    ASSERT_TRUE(station.waitForRequests(1, std::chrono::seconds(2)));

    t.reset();  // the main window and its dialog are gone with the worker inside a request

    // The request in flight ends with the link's time-out; the worker then sees its dialog gone.
    QTest::qWait(static_cast<int>(3 * kLinkTimeoutS * 1000));
    const size_t settled = station.requests().size();
    QTest::qWait(static_cast<int>(3 * kLinkTimeoutS * 1000));
    EXPECT_EQ(station.requests().size(), settled);
}

INSTANTIATE_TEST_SUITE_P(Runs, ShutdownTest, ::testing::Values(Run::Command, Run::ManualNorm));

}  // namespace
}  // namespace nivo
