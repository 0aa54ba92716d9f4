// The trend's full redraw over an hour of reads at 0.5 s (7200 reads) failing 30 % of them at
// random, against the same hour without failures: thinning the three curves, drawing their lines
// and the failure marks, and painting the chart. The two histories take turns, so drift of the
// machine's load falls on both alike. Prints the median and p99 of each and their ratio.
// Goal: the median redraw with 30 % failures <= 2 x the one without.
//   bench_trend_failures [redraws]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "trend/trend_history.h"
#include "trend/trend_window.h"
#include "ui/chart/chart_view.h"
#include "ui/popups.h"

namespace {

using SteadyTime = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kDefaultRedraws = 50;
constexpr int kHourReads = 7200;
constexpr int64_t kStepMs = 500;
constexpr int64_t kStart = 1'800'000'000'000;
constexpr double kFailureShare = 0.3;
constexpr unsigned kSeed = 23;
constexpr int kWidth = 1600;
constexpr int kHeight = 800;
constexpr int kPercent = 100;
constexpr int kP99 = 99;
constexpr double kGoalRatio = 2.0;

class NoPopups final : public nivo::Popups {
public:
    void showPopup(QWidget*, const QString&, const QString&) override {}
    void showWarning(QWidget*, const QString&, const QString&) override {}
};

void fill(nivo::TrendHistory& history, double failureShare) {
    std::mt19937 random(kSeed);
    std::bernoulli_distribution fails(failureShare);
    std::normal_distribution<float> noise(0.0F, 20.0F);
    for (int i = 0; i < kHourReads; ++i) {
        nivo::TrendPoint p;
        p.msecs = kStart + i * kStepMs;
        if (!fails(random)) {
            p.clean = 800.0F + noise(random);
            p.soiled = p.clean - 40.0F;
            p.ratio = p.soiled / p.clean;
        }
        history.add(p);
    }
}

struct Summary {
    double median, p99;
};

Summary summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t p99 = std::min(v.size() - 1, (v.size() * kP99 + kPercent - 1) / kPercent - 1);
    return {v[v.size() / 2], v[p99]};
}

// One redraw and the paint that shows it.
double timedRedraw(nivo::TrendWindow& window) {
    const auto start = SteadyTime::now();
    window.redraw();
    window.chartView()->repaint();
    return Ms(SteadyTime::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int redraws = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRedraws;
    NoPopups popups;
    nivo::TrendHistory clean;
    nivo::TrendHistory failing;
    fill(clean, 0.0);
    fill(failing, kFailureShare);
    nivo::TrendWindow cleanWindow(clean, popups, nullptr);
    nivo::TrendWindow failingWindow(failing, popups, nullptr);
    for (nivo::TrendWindow* w : {&cleanWindow, &failingWindow}) {
        w->resize(kWidth, kHeight);
        w->show();
        w->setRange(nivo::TrendRange::Last1Hour);
    }
    QApplication::processEvents();

    std::vector<double> cleanMs;
    std::vector<double> failingMs;
    for (int i = 0; i < redraws; ++i) {
        cleanMs.push_back(timedRedraw(cleanWindow));
        failingMs.push_back(timedRedraw(failingWindow));
    }
    const Summary c = summarize(cleanMs);
    const Summary f = summarize(failingMs);
    std::printf("redraw of 1 h at 0.5 s (%d reads), %d redraws each, %d x %d window\n", kHourReads,
                redraws, kWidth, kHeight);
    std::printf("  no failures:    median %.2f ms, p99 %.2f ms; lines %d, series %d\n", c.median,
                c.p99, cleanWindow.drawnLines(0), cleanWindow.seriesCount());
    std::printf("  30 %% failures:  median %.2f ms, p99 %.2f ms; lines %d, series %d, marks %d\n",
                f.median, f.p99, failingWindow.drawnLines(0), failingWindow.seriesCount(),
                failingWindow.drawnFailureMarks());
    const double ratio = f.median / c.median;
    std::printf("  ratio %.2f x (goal <= %.1f x): %s\n", ratio, kGoalRatio,
                ratio <= kGoalRatio ? "met" : "missed");
    return 0;
}
