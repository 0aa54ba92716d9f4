// The main window closing while a command worker is inside a request: nothing crashes, the
// worker's late posts are dropped, and it stops sending once its dialog is gone.
#include <gtest/gtest.h>

#include <QTest>

#include "commands/command_dialog.h"
#include "commands/command_writer.h"
#include "commands/manual_norm.h"
#include "core/commands/worker_end.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/support/app_fixture.h"
#include "ui/display_fields.h"

namespace nivo {
namespace {

constexpr double kLinkTimeoutS = 0.3;
constexpr std::chrono::milliseconds kWorkerEnds{10000};

enum class Run { Command, ManualNorm };

class ShutdownTest : public ::testing::TestWithParam<Run> {};

TEST_P(ShutdownTest, WindowGoesWhileAWorkerWaitsOnASilentStation) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    station.setSilentFor(std::chrono::seconds(30));

    auto t = std::make_unique<test::TestApp>();
    ASSERT_TRUE(t->connectTcp(port, "42", kLinkTimeoutS));
    const int sendsPerRequest = 1 + t->ctx().tunables.tcpRetries;
    CommandDialog* dialog = nullptr;
    if (GetParam() == Run::Command) {
        dialog =
            writeRegisterWithRetry(t->ctx(), station::command(station::CommandId::NightSleepOn),
                                   Seconds(3600), Seconds(0.5));
    } else {
        t->ctx().fields.set(Field::normCUpdate, QStringLiteral("5"));
        dialog = writeNormManual(t->ctx(), station::kRegNormClean, Field::normCUpdate);
    }
    ASSERT_NE(dialog, nullptr);
    const std::shared_ptr<WorkerEnd> workerEnd = dialog->run().workerEnd;
    ASSERT_TRUE(station.waitForRequests(1, std::chrono::seconds(2)));
    const size_t before = station.requests().size();

    t.reset();  // the main window and its dialog are gone with the worker inside a request

    // The request in flight ends with the link's time-out (after its retries); the worker then
    // sees its dialog gone and returns. One that kept going would retry for the whole hour.
    ASSERT_TRUE(workerEnd->waitFor(kWorkerEnds)) << "the worker kept retrying";
    EXPECT_LE(station.requests().size(), before - 1 + sendsPerRequest)
        << "the worker started another attempt after its window had gone";
}

INSTANTIATE_TEST_SUITE_P(Runs, ShutdownTest, ::testing::Values(Run::Command, Run::ManualNorm));

}  // namespace
}  // namespace nivo
