// Cadence of continuous reading through the real measurement panel: "Keep Updating Values" at
// 0.5 s against the in-process simulator over TCP loopback. Prints the start-to-start intervals of
// the reads (min, median, p99) and the time the GUI thread spends per read (request, counters,
// decoding, flash and log line).
// Goal: no interval below 0.5 s, p99 <= 0.5 s + 22 ms.
//   bench_cadence [reads]
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "connected_app.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "ui/display_fields.h"
#include "ui/popups.h"

namespace {

using SteadyTime = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kDefaultReads = 60;
constexpr double kIntervalS = 0.5;
constexpr double kGoalSlackMs = 22.0;
constexpr int kPercent = 100;
constexpr int kP99 = 99;

struct Summary {
    double min, median, p99, max;
};

Summary summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t p99 = std::min(v.size() - 1, (v.size() * kP99 + kPercent - 1) / kPercent - 1);
    return {v.front(), v[v.size() / 2], v[p99], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const int reads = argc > 1 ? std::max(2, std::atoi(argv[1])) : kDefaultReads;

    nivo::sim::Station station;
    const uint16_t port = station.listenTcp();
    if (port == 0) return 1;

    nivo::Application app;
    app.window().show();

    if (!connectOverTcp(app, port)) return 1;

    // A read begins when its try is counted; the GUI thread is free again when a zero timer
    // posted at that moment fires.
    std::vector<SteadyTime::time_point> starts;
    std::vector<double> busyMs;
    nivo::MeasurementPanel& panel = app.measurement();
    QObject::connect(&app.context().fields, &nivo::DisplayFields::changed,
                     [&](nivo::Field key, const QString&) {
                         if (key != nivo::Field::tries) return;
                         const auto start = SteadyTime::now();
                         starts.push_back(start);
                         QTimer::singleShot(0, &qapp, [&, start] {
                             busyMs.push_back(Ms(SteadyTime::now() - start).count());
                             if (int(busyMs.size()) < reads) return;
                             panel.onStop();
                             qapp.quit();
                         });
                     });

    panel.onScanRateChange(QStringLiteral("0.5"));
    QTimer::singleShot(0, &qapp, [&] { panel.keepButton()->click(); });
    qapp.exec();

    std::vector<double> intervalsMs;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        intervalsMs.push_back(Ms(starts[i] - starts[i - 1]).count());
    }
    const Summary iv = summarize(intervalsMs);
    // The first read also lays the window out with its first values; shown on its own.
    const double firstBusyMs = busyMs.front();
    const Summary gui = summarize(std::vector<double>(busyMs.begin() + 1, busyMs.end()));
    const double intervalMs = kIntervalS * 1000.0;
    std::printf("reads: %zu at %.1f s, failures: %s\n", starts.size(), kIntervalS,
                qPrintable(app.context().fields.get(nivo::Field::failures)));
    std::printf("start-to-start: min %.1f ms  median %.1f ms  p99 %.1f ms  max %.1f ms\n", iv.min,
                iv.median, iv.p99, iv.max);
    std::printf(
        "GUI thread per read: first %.2f ms, then median %.2f ms  p99 %.2f ms  max %.2f ms\n",
        firstBusyMs, gui.median, gui.p99, gui.max);
    const bool ok = iv.min >= intervalMs && iv.p99 <= intervalMs + kGoalSlackMs;
    std::printf("goal (min >= %.0f ms, p99 <= %.0f ms): %s\n", intervalMs,
                intervalMs + kGoalSlackMs, ok ? "met" : "NOT met");
    return 0;
}
