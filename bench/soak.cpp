// Continuous reading for a long time against the simulator with 1 % injected faults: does memory
// grow, do descriptors leak, does the log stay bounded? Time runs faster for the program than for
// the wall clock, so that every 20 ms tick is due for a 0.5 s read; one wall-clock minute is then
// about 25 minutes of polling.
//   bench_soak [wall-seconds] [fault-rate]
#include <dirent.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/application.h"
#include "app/main_window.h"
#include "connected_app.h"
#include "core/link/register_reads.h"
#include "core/traffic/traffic_buffer.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "ui/log_sink.h"

namespace {

constexpr double kDefaultWallSeconds = 60.0;
constexpr double kDefaultFaultRate = 0.01;
constexpr double kTimeScale = 25.0;  // 0.5 s of program time per 20 ms tick
constexpr double kWarmupShare = 0.1;
constexpr int kSimRecordClearMs = 1000;
constexpr int kWarmupStepMs = 100;

class ScaledClock final : public nivo::Clock {
public:
    [[nodiscard]] nivo::Seconds now() const override {
        return nivo::SteadyClock().now() * kTimeScale;
    }
    void sleepFor(nivo::Seconds d) const override { nivo::SteadyClock().sleepFor(d / kTimeScale); }
};

long rssKib() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long v = 0;
            in >> v;
            return v;
        }
        in.ignore(1 << 12, '\n');
    }
    return -1;
}

int openFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n - 3;  // ".", ".." and the directory itself
}

// Runs the event loop for `ms`, as the program's own loop would.
void runFor(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const double wallSeconds = argc > 1 ? std::atof(argv[1]) : kDefaultWallSeconds;
    const double faultRate = argc > 2 ? std::atof(argv[2]) : kDefaultFaultRate;

    nivo::sim::Station station;
    const uint16_t port = station.listenTcp();
    station.setFaultRate(faultRate, 1234);

    nivo::AppOptions options;
    options.clock = std::make_shared<ScaledClock>();
    nivo::Application app(std::move(options));
    if (!connectOverTcp(app, port, nivo::Seconds(1.0))) return 1;

    nivo::MeasurementPanel& panel = app.measurement();
    panel.onScanRateChange(QStringLiteral("0.5"));
    panel.onKeepUpdating();

    // The simulator lives in this process and records every request; that record is the test's
    // instrument, not the program's memory, so it is emptied as the run goes.
    QTimer clearSimRecord;
    QObject::connect(&clearSimRecord, &QTimer::timeout, [&station] { station.clearRequests(); });
    clearSimRecord.start(kSimRecordClearMs);

    QElapsedTimer wall;
    wall.start();
    // Warm-up: a tenth of the run, and on until the log box and the traffic buffer are full (both
    // grow to their caps by design), but no longer than half the run.
    const qint64 endMs = static_cast<qint64>(wallSeconds * 1000);
    const qint64 minWarmupMs = static_cast<qint64>(wallSeconds * kWarmupShare * 1000);
    const qint64 maxWarmupMs = endMs / 2;
    runFor(minWarmupMs);
    const auto bounded = [&app] {
        return app.window().logBox()->blockCount() >= nivo::LogSink::kMaxLines &&
               app.traffic()->size() >= app.traffic()->capacity();
    };
    while (!bounded() && wall.elapsed() < maxWarmupMs) {
        runFor(kWarmupStepMs);
    }
    const qint64 warmupMs = wall.elapsed();
    const long rssWarm = rssKib();
    const int fdsWarm = openFds();
    const long long triesWarm = app.context().reader.tries();
    // RSS along the way, so a plateau can be told from a steady climb.
    constexpr int kSamples = 10;
    const qint64 stepMs = (endMs - warmupMs) / kSamples;
    std::printf("RSS after reads:");
    for (int i = 0; i < kSamples; ++i) {
        runFor(stepMs);
        std::printf(" %lld: %.1f MiB%s", app.context().reader.tries(), rssKib() / 1024.0,
                    i + 1 < kSamples ? "," : "\n");
        std::fflush(stdout);
    }
    panel.onStop();
    runFor(50);

    const auto& reader = app.context().reader;
    const long long reads = reader.tries();
    std::printf("wall %.0f s, reads %lld (%.1f hours of polling at 0.5 s), fault rate %.3f\n",
                wallSeconds, reads, reads * 0.5 / 3600.0, faultRate);
    std::printf("successes %lld, failures %lld\n", reader.success(), reader.failures());
    std::printf(
        "RSS after warm-up %.1f MiB, at end %.1f MiB, growth %+.2f MiB over %lld reads "
        "(goal <= 2 MB)\n",
        rssWarm / 1024.0, rssKib() / 1024.0, (rssKib() - rssWarm) / 1024.0, reads - triesWarm);
    std::printf("open descriptors after warm-up %d, at end %d (goal: flat)\n", fdsWarm, openFds());
    std::printf("lines kept in the log box %d (cap %d)\n", app.window().logBox()->blockCount(),
                nivo::LogSink::kMaxLines);
    return 0;
}
