// Everything on for a long time: the reads of a day of polling at 0.5 s (172 800) against the
// simulator with 1 % injected faults, with the traffic capture, a recording to a file, the trend
// window open over all of its reads and the Traffic Monitor open. Does memory stay flat once
// every buffer is at its cap, do descriptors leak, does the recording hold exactly the successful
// reads? The reads go through the measurement panel's own read path ("Update Values Once"), back
// to back with the event loop turning between them, so the monitor's batches, the trend's
// redraws and the log's drain run as in the program; a day of reads then takes minutes. Prints
// a row of figures every tenth of the run, when each buffer reached its cap, and the growth
// after the last one.
//   bench_soak [wall-seconds] [fault-rate] [polling-hours]
// It stops after the polling hours' reads (default 24) or the wall seconds (default 600),
// whichever comes first.
#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/recording.h"
#include "connected_app.h"
#include "core/link/register_reads.h"
#include "core/traffic/traffic_buffer.h"
#include "measure/measurement_panel.h"
#include "monitor/traffic_model.h"
#include "monitor/traffic_monitor_window.h"
#include "sim/station.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"
#include "ui/log_sink.h"

namespace {

constexpr double kDefaultWallSeconds = 600.0;
constexpr double kDefaultFaultRate = 0.01;
constexpr double kDefaultPollingHours = 24.0;
constexpr double kPollIntervalS = 0.5;
constexpr double kSecondsPerHour = 3600.0;
constexpr uint32_t kFaultSeed = 1234;
// The station is on the loopback: a silent one is told at once, so faults cost little time.
constexpr double kLinkTimeoutS = 0.1;
constexpr int kSamples = 10;
constexpr int kSimRecordClearMs = 1000;
constexpr double kKib = 1024.0;
constexpr int kSettleMs = 300;  // the last batches and redraws after the reads end
constexpr std::string_view kEventFd = "anon_inode:[eventfd]";
constexpr char kPooledThreadName[] = "Thread (pooled)";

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

// The open descriptors, and the eventfds among them. Qt paints the windows' larger areas on a pool
// of threads it starts as they are needed (at most one a core, each ended after 30 s without
// work), and each of them holds one eventfd for its event loop: those come and go with the
// painting, not with the reads, and are told apart from the rest.
struct Descriptors {
    int all = 0;
    int eventfds = 0;
    [[nodiscard]] int others() const { return all - eventfds; }
};

Descriptors openFds() {
    Descriptors n;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return n;
    const int own = dirfd(d);
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        ++n.all;
        std::array<char, 64> target{};
        const std::string path = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t len = readlink(path.c_str(), target.data(), target.size() - 1);
        if (len > 0 && std::string_view(target.data(), static_cast<size_t>(len)) == kEventFd)
            ++n.eventfds;
    }
    closedir(d);
    return n;
}

// Qt's pooled threads of this process, by the name Qt gives them.
int pooledThreads() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return 0;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == kPooledThreadName) ++n;
    }
    closedir(d);
    return n;
}

// The recording's data rows and whether their try numbers rise strictly.
struct RecordedRows {
    long long rows = 0;
    bool risingTries = true;
};

RecordedRows recordedRows(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    RecordedRows out;
    long long lastTry = 0;
    bool header = true;
    while (std::getline(in, line)) {
        if (std::exchange(header, false)) continue;
        const size_t comma = line.find(',');
        const long long tryNumber = std::atoll(line.c_str() + comma + 1);
        out.risingTries = out.risingTries && tryNumber > lastTry;
        lastTry = tryNumber;
        ++out.rows;
    }
    return out;
}

// One buffer of the program that grows to a cap by design, and the read at which it got there.
struct Buffer {
    const char* name;
    std::function<size_t()> size;
    size_t cap;
    std::optional<long long> fullAt;
    long rssAtFullKib = 0;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const double wallSeconds = argc > 1 ? std::atof(argv[1]) : kDefaultWallSeconds;
    const double faultRate = argc > 2 ? std::atof(argv[2]) : kDefaultFaultRate;
    const double hours = argc > 3 ? std::atof(argv[3]) : kDefaultPollingHours;
    const auto targetReads = static_cast<long long>(hours * kSecondsPerHour / kPollIntervalS);

    nivo::sim::Station station;
    const uint16_t port = station.listenTcp();
    station.setFaultRate(faultRate, kFaultSeed);

    nivo::Application app{nivo::AppOptions{}};
    if (!connectOverTcp(app, port, nivo::Seconds(kLinkTimeoutS))) return 1;
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("soak.csv"));
    if (!app.recording().start(csv, nivo::ExistingFile::Refuse)) return 1;
    nivo::TrendWindow& trend = app.openTrend();
    trend.setRange(nivo::TrendRange::All);
    nivo::TrafficMonitorWindow& monitor = app.openTrafficMonitor();
    QApplication::processEvents();
    const Descriptors fdsStart = openFds();
    const int poolStart = pooledThreads();

    // The simulator lives in this process and records every request; that record is the
    // bench's instrument, not the program's memory, so it is emptied as the run goes.
    QTimer clearSimRecord;
    QObject::connect(&clearSimRecord, &QTimer::timeout, [&station] { station.clearRequests(); });
    clearSimRecord.start(kSimRecordClearMs);

    const nivo::DeviceReader& reader = app.context().reader;
    std::vector<Buffer> buffers = {
        {"log box", [&app] { return static_cast<size_t>(app.window().logBox()->blockCount()); },
         static_cast<size_t>(nivo::LogSink::kMaxLines), std::nullopt},
        {"traffic buffer", [&app] { return app.traffic()->size(); }, app.traffic()->capacity(),
         std::nullopt},
        {"monitor table", [&monitor] { return static_cast<size_t>(monitor.model().rowCount()); },
         app.traffic()->capacity(), std::nullopt},
        {"trend history", [&app] { return app.trendHistory().points().size(); },
         app.trendHistory().capacity(), std::nullopt},
    };

    nivo::MeasurementPanel& panel = app.measurement();
    QElapsedTimer wall;
    wall.start();
    const qint64 endMs = static_cast<qint64>(wallSeconds * 1000);
    const long long sampleEvery = std::max(1LL, targetReads / kSamples);
    std::printf("%10s %9s %5s %9s %9s %9s %9s\n", "reads", "RSS MiB", "fds", "log", "traffic",
                "monitor", "trend");
    while (reader.tries() < targetReads && wall.elapsed() < endMs) {
        panel.onUpdateOnce();
        QApplication::processEvents();
        const long long reads = reader.tries();
        for (Buffer& b : buffers) {
            if (!b.fullAt && b.size() >= b.cap) {
                b.fullAt = reads;
                b.rssAtFullKib = rssKib();
            }
        }
        if (reads % sampleEvery == 0) {
            std::printf("%10lld %9.1f %5d %9zu %9zu %9zu %9zu\n", reads, rssKib() / kKib,
                        openFds().all, buffers[0].size(), buffers[1].size(), buffers[2].size(),
                        buffers[3].size());
            std::fflush(stdout);
        }
    }
    const qint64 readMs = wall.elapsed();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < kSettleMs)
        QApplication::processEvents();
    // Once the simulator has let go of connections the faults dropped, and before the
    // recording's file is closed.
    const Descriptors fdsEnd = openFds();
    const int poolEnd = pooledThreads();
    app.recording().stop();

    const long long reads = reader.tries();
    const long rssEnd = rssKib();
    std::printf("wall %.0f s for %lld reads (%.1f hours of polling at 0.5 s), fault rate %.3f\n",
                readMs / 1000.0, reads, reads * kPollIntervalS / kSecondsPerHour, faultRate);
    std::printf("successes %lld, failures %lld\n", reader.success(), reader.failures());
    const Buffer* last = nullptr;
    bool allFull = true;
    for (const Buffer& b : buffers) {
        if (b.fullAt) {
            std::printf("%s at its cap of %zu from read %lld (%.1f hours), RSS then %.1f MiB\n",
                        b.name, b.cap, *b.fullAt, *b.fullAt * kPollIntervalS / kSecondsPerHour,
                        b.rssAtFullKib / kKib);
            if (last == nullptr || *b.fullAt > *last->fullAt) last = &b;
        } else {
            std::printf("%s still filling: %zu of %zu at the end\n", b.name, b.size(), b.cap);
            allFull = false;
        }
    }
    if (allFull && last != nullptr) {
        std::printf(
            "RSS after the last cap (%s, read %lld): %.1f MiB, at the end %.1f MiB, "
            "%+.2f MiB over %lld reads (goal: flat)\n",
            last->name, *last->fullAt, last->rssAtFullKib / kKib, rssEnd / kKib,
            (rssEnd - last->rssAtFullKib) / kKib, reads - *last->fullAt);
    } else {
        std::printf(
            "RSS at the end %.1f MiB; not every buffer reached its cap, so it may still "
            "grow\n",
            rssEnd / kKib);
    }
    std::printf(
        "open descriptors with everything open %d, at the end %d: eventfds %d -> %d as Qt's "
        "pooled drawing threads %d -> %d (one each, at most one a core), the others %d -> %d "
        "(goal: the others flat, the eventfds beside the pool)\n",
        fdsStart.all, fdsEnd.all, fdsStart.eventfds, fdsEnd.eventfds, poolStart, poolEnd,
        fdsStart.others(), fdsEnd.others());
    const RecordedRows recorded = recordedRows(csv.toStdString());
    std::printf("recording: %lld rows for %lld successful reads, try numbers %s (goal: equal)\n",
                recorded.rows, reader.success(), recorded.risingTries ? "rising" : "NOT rising");
    return recorded.rows == reader.success() && recorded.risingTries ? 0 : 1;
}
