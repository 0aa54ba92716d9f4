// The station search against a station silent everywhere (its worst case) over a pty, through the
// same loop and probe clients the Find Station window and nivo-cli run: the quick search, and the
// thorough sweep of one (baud rate, frame). Prints each run's time against the sum of its probes'
// wire-derived floors (request and reply on the wire, 3.5 characters of silence, the allowance),
// and the worst-case durations of a whole quick and thorough search at the default allowance.
//
// Usage: bench_discover [baud] [frame] [allowance-ms]   (the swept pair; default 19200 8-E-1 100)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/discovery/discovery_loop.h"
#include "core/discovery/discovery_text.h"
#include "core/discovery/probe_clients.h"
#include "core/discovery/probe_timing.h"
#include "modbus/frame_codec.h"
#include "sim/station.h"

namespace {

using namespace nivo;
using namespace nivo::discovery;

constexpr double kMsPerSecond = 1000.0;
constexpr double kQuickGoal = 1.1;
constexpr double kSweepGoal = 1.02;

struct Run {
    Seconds elapsed{0};
    Seconds floor{0};
    size_t probes = 0;
    bool found = false;
};

Run search(const std::string& pty, const std::vector<Probe>& order, Seconds allowance) {
    const auto cancel = std::make_shared<modbus::WakeSignal>();
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome =
        runDiscovery(order, allowance, serialProbeClients(pty, cancel), *cancel, {});
    Run run;
    run.elapsed = std::chrono::steady_clock::now() - start;
    run.floor = floorOf(order, allowance);
    run.probes = outcome.probes;
    run.found = outcome.found.has_value();
    return run;
}

void report(const char* what, const Run& run, double goal) {
    const double ratio = run.elapsed.count() / run.floor.count();
    std::printf(
        "bench_discover: %s: %zu probes in %.3f s (found: %s); sum of floors %.3f s; ratio %.4f "
        "(goal <= %.2f)%s\n",
        what, run.probes, run.elapsed.count(), run.found ? "yes" : "none", run.floor.count(), ratio,
        goal, ratio <= goal ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const int baud = argc > 1 ? std::atoi(argv[1]) : station::kDefaultBaud;
    const std::string frame = argc > 2 ? argv[2] : std::string(station::kDefaultFrame);
    const Seconds allowance =
        argc > 3 ? Seconds(std::atof(argv[3]) / kMsPerSecond) : kDefaultAllowance;

    sim::Station silent;
    silent.setSilentFor(std::chrono::hours(1));
    const std::string pty = silent.openPty();
    if (pty.empty()) {
        std::fprintf(stderr, "cannot open a pty\n");
        return 1;
    }

    const std::vector<Probe> quick = probeOrder(Probe{}, Sweep::Quick);
    report("quick search, every setting", search(pty, quick, allowance), kQuickGoal);

    std::vector<Probe> sweep;
    for (int unit = modbus::kMinUnitId; unit <= modbus::kMaxUnitId; ++unit)
        sweep.push_back(Probe{LineSetting{baud, frame}, unit});
    const std::string pair = "thorough sweep of " + std::to_string(baud) + " baud, " + frame;
    report(pair.c_str(), search(pty, sweep, allowance), kSweepGoal);

    const ProbeTiming t = probeTiming(baud, allowance);
    std::printf(
        "bench_discover: one probe at %d baud: request %.2f ms, reply %.2f ms, silence %.2f ms, "
        "allowance %.0f ms: floor %.2f ms; a silent probe gives up %.2f ms after its request "
        "(the reply's time on the wire is not waited for when no reply began)\n",
        baud, t.request.count() * kMsPerSecond, t.reply.count() * kMsPerSecond,
        t.silence.count() * kMsPerSecond, t.allowance.count() * kMsPerSecond,
        t.floor().count() * kMsPerSecond, t.responseTimeout().count() * kMsPerSecond);

    const std::vector<Probe> thorough = probeOrder(Probe{}, Sweep::Thorough);
    std::printf(
        "bench_discover: worst case at the default allowance (%.0f ms): quick %zu probes, at most "
        "%s; thorough %zu probes, at most %s\n",
        kDefaultAllowance.count() * kMsPerSecond, quick.size(),
        timeLeftText(floorOf(quick, kDefaultAllowance)).c_str(), thorough.size(),
        timeLeftText(floorOf(thorough, kDefaultAllowance)).c_str());
    return 0;
}
