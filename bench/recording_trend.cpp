// GUI-thread time per read while recording to CSV and with the trend window open over 170 000
// points, against both off, in one run of continuous reading at a 20 ms interval through the
// real measurement panel and the in-process simulator over TCP loopback. The four settings take
// turns in blocks of reads, so drift of the machine's load falls on all of them alike. Prints,
// per setting, the median and p99 of the time from a read's start to the GUI thread being free
// again, and the time added against both off; then the cost of one full trend redraw (thinning
// the three curves over every point and painting), which a new read schedules at most every
// 250 ms.
// Goal: added p99 <= 1 ms (recording) and <= 2 ms (trend with 170 000 points).
//   bench_recording_trend [blocks]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/recording.h"
#include "connected_app.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"
#include "ui/chart/chart_view.h"
#include "ui/display_fields.h"

namespace {

using SteadyTime = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kDefaultBlocks = 6;  // rounds of the four settings
constexpr int kReadsPerBlock = 50;
constexpr int kTrendPoints = 170000;
constexpr int64_t kPointStepMs = 500;
constexpr int kRedraws = 20;
constexpr int kPercent = 100;
constexpr int kP99 = 99;
constexpr double kRecordingGoalMs = 1.0;
constexpr double kTrendGoalMs = 2.0;

enum Setting { kBothOff, kRecording, kTrend, kBoth, kSettings };
const std::array<const char*, kSettings> kNames = {"both off", "recording", "trend open",
                                                   "recording and trend"};

struct Summary {
    double median, p99;
};

Summary summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t p99 = std::min(v.size() - 1, (v.size() * kP99 + kPercent - 1) / kPercent - 1);
    return {v[v.size() / 2], v[p99]};
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultBlocks;

    nivo::sim::Station station;
    const uint16_t port = station.listenTcp();
    if (port == 0) return 1;
    QTemporaryDir dir;

    nivo::Application app;
    app.window().show();
    if (!connectOverTcp(app, port)) return 1;

    // A day of reads already in the history, ending now.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < kTrendPoints; ++i) {
        nivo::TrendPoint p;
        p.msecs = now - (kTrendPoints - i) * kPointStepMs;
        p.clean = 800.0F + static_cast<float>(i % 1000) / 10.0F;
        p.soiled = p.clean - 40.0F;
        p.ratio = 0.95F;
        app.trendHistory().add(p);
    }
    nivo::TrendWindow& trend = app.openTrend();
    trend.setRange(nivo::TrendRange::All);

    int fileNumber = 0;
    const auto apply = [&](int setting) {
        app.recording().stop();
        if (setting == kRecording || setting == kBoth) {
            const QString path = dir.filePath(QStringLiteral("r%1.csv").arg(++fileNumber));
            app.recording().start(path, nivo::ExistingFile::Refuse);
        }
        if (setting == kTrend || setting == kBoth) {
            trend.show();
        } else {
            trend.hide();
        }
    };

    std::array<std::vector<double>, kSettings> busyMs;
    int setting = kBothOff;
    int inBlock = 0;
    int blocksDone = 0;
    bool skipFirst = true;  // the first read also lays the window out
    apply(setting);
    nivo::MeasurementPanel& panel = app.measurement();
    QObject::connect(&app.context().fields, &nivo::DisplayFields::changed,
                     [&](nivo::Field key, const QString&) {
                         if (key != nivo::Field::tries) return;
                         const auto start = SteadyTime::now();
                         QTimer::singleShot(0, &qapp, [&, start] {
                             const double ms = Ms(SteadyTime::now() - start).count();
                             if (skipFirst) {
                                 skipFirst = false;
                                 return;
                             }
                             busyMs[static_cast<std::size_t>(setting)].push_back(ms);
                             if (++inBlock < kReadsPerBlock) return;
                             inBlock = 0;
                             setting = (setting + 1) % kSettings;
                             if (setting == kBothOff && ++blocksDone == blocks) {
                                 panel.onStop();
                                 qapp.quit();
                                 return;
                             }
                             apply(setting);
                         });
                     });

    panel.onScanRateChange(QStringLiteral("0.02"));
    QTimer::singleShot(0, &qapp, [&] { panel.onKeepUpdating(); });
    qapp.exec();
    app.recording().stop();

    // One full redraw, painted: over every point, and over the last five minutes.
    trend.show();
    const auto timeRedraws = [&](nivo::TrendRange range) {
        trend.setRange(range);
        std::vector<double> ms;
        for (int i = 0; i < kRedraws; ++i) {
            const auto start = SteadyTime::now();
            trend.redraw();
            trend.chartView()->repaint();
            ms.push_back(Ms(SteadyTime::now() - start).count());
        }
        return summarize(ms);
    };
    const Summary fiveMinutes = timeRedraws(nivo::TrendRange::Last5Min);
    const Summary redraw = timeRedraws(nivo::TrendRange::All);

    std::printf("reads at 20 ms: %d blocks of %d per setting, failures: %s\n", blocks,
                kReadsPerBlock, qPrintable(app.context().fields.get(nivo::Field::failures)));
    const Summary off = summarize(busyMs[kBothOff]);
    for (int i = 0; i < kSettings; ++i) {
        const Summary sum = summarize(busyMs[static_cast<std::size_t>(i)]);
        std::printf(
            "%-20s GUI thread per read: median %.3f ms  p99 %.3f ms   added: median "
            "%+.3f ms  p99 %+.3f ms\n",
            kNames[static_cast<std::size_t>(i)], sum.median, sum.p99, sum.median - off.median,
            sum.p99 - off.p99);
    }
    std::vector<double> thinMs;
    const int columns = static_cast<int>(trend.chartView()->chartLayout().plot.width());
    const auto points = app.trendHistory().points();
    for (int i = 0; i < kRedraws; ++i) {
        const auto start = SteadyTime::now();
        for (nivo::TrendValue v :
             {&nivo::TrendPoint::clean, &nivo::TrendPoint::soiled, &nivo::TrendPoint::ratio}) {
            (void)nivo::thinToColumns(points, v, points.front().msecs, points.back().msecs,
                                      columns);
        }
        thinMs.push_back(Ms(SteadyTime::now() - start).count());
    }
    const Summary thin = summarize(thinMs);
    std::printf("of which thinning the three curves to %d columns: median %.2f ms\n", columns,
                thin.median);
    std::printf(
        "trend redraw over all %d points (thinned, painted): median %.2f ms  p99 %.2f ms; "
        "over the last 5 minutes: median %.2f ms  p99 %.2f ms\n",
        kTrendPoints, redraw.median, redraw.p99, fiveMinutes.median, fiveMinutes.p99);
    const double recordingAdded = summarize(busyMs[kRecording]).p99 - off.p99;
    const double trendAdded = summarize(busyMs[kTrend]).p99 - off.p99;
    std::printf(
        "goal (added p99 <= %.0f ms recording, <= %.0f ms trend): %s\n", kRecordingGoalMs,
        kTrendGoalMs,
        recordingAdded <= kRecordingGoalMs && trendAdded <= kTrendGoalMs ? "met" : "NOT met");
    return 0;
}
