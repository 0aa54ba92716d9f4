// The program ends when its windows close, even while a command worker, a manual
// normalization or a scan still waits on a silent station: the process exits normally, with no
// sanitizer report, instead of waiting for the work or crashing on its way out.
#include <gtest/gtest.h>

#include <string>

#include "sim/station.h"
#include "tests/support/probe_process.h"

namespace nivo {
namespace {

class ProcessExitTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ProcessExitTest, EndsCleanlyWhileWorkWaitsOnTheStation) {
    const std::string what = GetParam();
    // A station that never answers: for the scan, no address but 255 is its own, and 255 is
    // never reached.
    sim::StationConfig cfg;
    if (what == "scan") cfg.unit = 255;
    sim::Station station(cfg);
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    if (what != "scan") station.setSilentFor(std::chrono::minutes(10));

    const std::string output = test::runProbeToCleanExit(
        QStringLiteral(NIVO_SHUTDOWN_PROBE), {QString::fromStdString(what), QString::number(port)});
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    EXPECT_FALSE(station.requests().empty()) << "the work had reached the station";
}

INSTANTIATE_TEST_SUITE_P(Work, ProcessExitTest, ::testing::Values("command", "manual-norm", "scan"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace nivo
