// The trend window offscreen over a day of reads (170 000 points with failed reads among them):
// it draws thinned curves with the failures marked (and broken where a pixel column holds only
// failures), scales its axes to the data, follows the chosen range, reads out the values under
// the pointer, says when the wall clock stepped back, and saves a PNG.
#include "trend/trend_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "trend/trend_history.h"
#include "ui/chart/chart_view.h"
#include "ui/popups.h"

namespace nivo {
namespace {

constexpr int kPoints = 170000;
constexpr int64_t kStepMs = 500;
constexpr int64_t kStart = 1'800'000'000'000;  // some day in 2027
constexpr int kFailEvery = 10000;              // a run of failed reads every 10 000 reads
constexpr int kFailRun = 20;
constexpr int kWaitMs = 5000;

class WarningsSeen final : public Popups {
public:
    void showPopup(QWidget*, const QString&, const QString& message) override {
        seen.push_back(message);
    }
    void showWarning(QWidget*, const QString&, const QString& message) override {
        seen.push_back(message);
    }
    std::vector<QString> seen;
};

bool failedRead(int i) {
    return i % kFailEvery >= kFailEvery - kFailRun;
}

class TrendWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kPoints; ++i) {
            TrendPoint p;
            p.msecs = kStart + i * kStepMs;
            if (!failedRead(i)) {
                // Clean 700..900, soiled 650..850, ratio 0.9..1.0, one clean spike at 1500.
                p.clean = 800.0F + 100.0F * static_cast<float>((i % 1000) - 500) / 500.0F;
                p.soiled = p.clean - 50.0F;
                p.ratio = 0.9F + 0.1F * static_cast<float>(i % 100) / 100.0F;
            }
            if (i == kSpike) p.clean = 1500.0F;
            history_.add(p);
        }
        window_.resize(1200, 600);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    static constexpr int kSpike = 123457;
    TrendHistory history_;
    WarningsSeen popups_;
    TrendWindow window_{history_, popups_, nullptr};
};

// Saturated pixels inside the plot area (the legend's colours are outside it).
int colouredPlotPixels(const TrendWindow& window) {
    const QImage image = window.chartView()->grab().toImage();
    const QRect plot = window.chartView()->chartLayout().plot.toRect().adjusted(1, 1, -1, -1);
    int coloured = 0;
    for (int y = plot.top(); y <= plot.bottom(); y += 2)
        for (int x = plot.left(); x <= plot.right(); x += 2)
            if (QColor(image.pixel(x, y)).saturation() > 100) ++coloured;
    return coloured;
}

TEST_F(TrendWindowTest, ADayOfReadsDrawsThinnedWithItsFailuresMarked) {
    window_.setRange(TrendRange::All);
    const int plotWidth = static_cast<int>(window_.chartView()->chartLayout().plot.width());
    ASSERT_GT(plotWidth, 100);
    const int failureRuns = kPoints / kFailEvery;
    for (int curve = 0; curve < 3; ++curve) {
        EXPECT_GT(window_.drawnPoints(curve), plotWidth / 2) << curve;
        EXPECT_LE(window_.drawnPoints(curve), 2 * plotWidth) << curve;
        // A run of 20 failed reads is 10 s, far less than a pixel column of a day: no column
        // holds only failures, so each curve is one line, and each run is marked.
        EXPECT_EQ(window_.drawnLines(curve), 1) << curve;
    }
    // A run may straddle two columns.
    EXPECT_GE(window_.drawnFailureMarks(), failureRuns);
    EXPECT_LE(window_.drawnFailureMarks(), 2 * failureRuns);
    // Auto-scaled to the data, the spike included; the ratio on its own axis.
    EXPECT_LE(window_.leftAxis().range.low, 650.0);
    EXPECT_GE(window_.leftAxis().range.high, 1500.0);
    EXPECT_LT(window_.leftAxis().range.high, 1700.0);
    EXPECT_LE(window_.rightAxis().range.low, 0.9);
    EXPECT_GE(window_.rightAxis().range.high, 0.99);
    EXPECT_LT(window_.rightAxis().range.high, 1.2);
    EXPECT_EQ(static_cast<int64_t>(window_.timeAxis().range.low), kStart);
    EXPECT_EQ(static_cast<int64_t>(window_.timeAxis().range.high),
              kStart + (kPoints - 1) * kStepMs);

    // The curves were painted inside the plot.
    EXPECT_GT(colouredPlotPixels(window_), 200);
}

// An hour at 0.5 s failing 30 % of its reads draws as one line per curve, as the same hour
// without failures does, and the lines once broken into are released when no longer drawn.
TEST_F(TrendWindowTest, AnHourFailingAThirdOfItsReadsIsOneLinePerCurve) {
    TrendHistory hour;
    constexpr int kHourReads = 7200;
    const auto fill = [](TrendHistory& h, int64_t start, int reads, bool failing) {
        for (int i = 0; i < reads; ++i) {
            TrendPoint p;
            p.msecs = start + i * kStepMs;
            if (!failing || i % 10 >= 3) p.clean = p.soiled = 800.0F, p.ratio = 0.95F;
            h.add(p);
        }
    };
    fill(hour, kStart, kHourReads, true);
    TrendWindow window(hour, popups_, nullptr);
    window.resize(1200, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setRange(TrendRange::Last1Hour);
    const int emptySeries = window.seriesCount();
    for (int curve = 0; curve < 3; ++curve)
        EXPECT_EQ(window.drawnLines(curve), 1) << curve;
    EXPECT_GT(window.drawnFailureMarks(), 0);

    // Then the station fails every other second for five minutes: in the last five minutes
    // every column of failures breaks the lines, hundreds of them.
    const int64_t after = kStart + kHourReads * kStepMs;
    for (int i = 0; i < 600; ++i) {
        TrendPoint p;
        p.msecs = after + i * kStepMs;
        if (i % 4 < 2) p.clean = p.soiled = 800.0F, p.ratio = 0.95F;
        hour.add(p);
    }
    window.setRange(TrendRange::Last5Min);
    EXPECT_GT(window.drawnLines(0), 100);
    EXPECT_GT(window.seriesCount(), emptySeries + 300);
    // Back to the hour, where those columns also hold good reads: one line each, and the
    // series the breaks needed are gone.
    window.setRange(TrendRange::Last1Hour);
    EXPECT_EQ(window.drawnLines(0), 1);
    EXPECT_EQ(window.seriesCount(), emptySeries);
}

// The wall clock steps back ten minutes: the reads after it are the newest, drawn after the
// ones before it, and the readout says the clock jumped.
TEST_F(TrendWindowTest, AWallClockSteppingBackKeepsTheNewestReadsLast) {
    constexpr int64_t kStepBack = 10 * 60'000;
    constexpr int kAfter = 100;
    const int64_t lastBefore = kStart + (kPoints - 1) * kStepMs;
    for (int i = 1; i <= kAfter; ++i) {
        TrendPoint p;
        p.msecs = lastBefore - kStepBack + i * kStepMs;
        p.clean = p.soiled = 3000.0F;
        p.ratio = 0.5F;
        history_.add(p);
    }
    const auto points = history_.points();
    EXPECT_TRUE(
        std::is_sorted(points.begin(), points.end(),
                       [](const TrendPoint& a, const TrendPoint& b) { return a.msecs < b.msecs; }));
    window_.setRange(TrendRange::Last5Min);
    // The newest reads are in view: their value sets the axis, and the range ends at them.
    EXPECT_GE(window_.leftAxis().range.high, 3000.0);
    EXPECT_EQ(static_cast<int64_t>(window_.timeAxis().range.high), points.back().msecs);
    EXPECT_EQ(points.back().msecs, lastBefore + (kAfter - 1) * kStepMs);
    const QString readout = window_.readoutAt(points.back().msecs);
    EXPECT_TRUE(readout.contains(QStringLiteral("clean 3000 W/m"))) << readout.toStdString();
    EXPECT_TRUE(readout.contains(QStringLiteral("the wall clock stepped back 599.5 s at ")))
        << readout.toStdString();
    // A read from before the step says nothing of it.
    EXPECT_FALSE(window_.readoutAt(kStart).contains(QStringLiteral("wall clock")));
}

TEST_F(TrendWindowTest, TheChosenRangeEndsAtTheNewestRead) {
    struct Case {
        int index;
        int64_t length;
    };
    const int64_t last = kStart + (kPoints - 1) * kStepMs;
    for (const Case c : {Case{0, 5 * 60'000}, Case{1, 3'600'000}, Case{2, 86'400'000}}) {
        window_.rangeBox()->setCurrentIndex(c.index);
        EXPECT_EQ(static_cast<int64_t>(window_.timeAxis().range.high), last) << c.index;
        EXPECT_EQ(static_cast<int64_t>(window_.timeAxis().range.low), last - c.length) << c.index;
    }
    // The last five minutes hold 601 reads, the last 20 of them failed: one line each, every
    // good read drawn when the plot is wider than 601 columns, one or two a column otherwise.
    window_.rangeBox()->setCurrentIndex(0);
    EXPECT_EQ(window_.drawnLines(0), 1);
    const int plotWidth = static_cast<int>(window_.chartView()->chartLayout().plot.width());
    const int good = 601 - kFailRun;
    EXPECT_LE(window_.drawnPoints(0), good);
    EXPECT_GE(window_.drawnPoints(0), std::min(good, plotWidth));
}

TEST_F(TrendWindowTest, ReadoutNamesTheNearestReadAndAFailureAsSuch) {
    const QString good = window_.readoutAt(kStart + kSpike * kStepMs + 100);
    EXPECT_TRUE(good.contains(QStringLiteral("clean 1500 W/m"))) << good.toStdString();
    const int failed = kFailEvery - 1;
    const QString gap = window_.readoutAt(kStart + failed * kStepMs);
    EXPECT_TRUE(gap.endsWith(QStringLiteral("read failed"))) << gap.toStdString();
    EXPECT_FALSE(gap.contains(QStringLiteral("clean 0"))) << gap.toStdString();
}

// The pointer over the plot reads out the read under it; beside the plot the readout clears.
TEST_F(TrendWindowTest, ThePointerOverThePlotReadsOutTheReadUnderIt) {
    window_.setRange(TrendRange::Last5Min);
    const QRectF plot = window_.chartView()->chartLayout().plot;
    const QPointF middle = plot.center();
    const auto moveTo = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, window_.chartView()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.chartView(), &move);
    };
    moveTo(middle);
    const auto under = timeAtPixel(window_.chartView()->chartLayout(), middle.x());
    ASSERT_TRUE(under);
    const QString expected = window_.readoutAt(static_cast<int64_t>(std::llround(*under)));
    EXPECT_TRUE(expected.contains(QStringLiteral("clean "))) << expected.toStdString();
    EXPECT_EQ(window_.readout()->text(), expected);
    moveTo(QPointF(plot.left() / 2, middle.y()));
    EXPECT_TRUE(window_.readout()->text().isEmpty());
}

TEST_F(TrendWindowTest, LiveReadsRedrawSoonAndSaveImageWritesAPng) {
    window_.setRange(TrendRange::Last5Min);
    const int before = window_.drawnPoints(0);
    ASSERT_GT(before, 0);
    for (int i = 0; i < 10; ++i) {
        TrendPoint p;
        p.msecs = kStart + (kPoints + i) * kStepMs;
        p.clean = p.soiled = 2000.0F;
        p.ratio = 0.5F;
        history_.add(p);
        window_.scheduleRedraw();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_.leftAxis().range.high >= 2000.0; }, kWaitMs));
    // The window moved on by ten reads: as many drawn as before, give or take the reads that
    // share a column.
    EXPECT_GE(window_.drawnPoints(0), before - 20);
    EXPECT_GT(window_.drawnPoints(0), 0);

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("trend.png"));
    ASSERT_TRUE(window_.saveImage(png));
    QImage saved;
    ASSERT_TRUE(saved.load(png, "PNG"));
    EXPECT_EQ(saved.size(), window_.chartView()->size() * window_.devicePixelRatio());
    EXPECT_TRUE(popups_.seen.empty());

    EXPECT_FALSE(window_.saveImage(dir.filePath(QStringLiteral("missing/trend.png"))));
    ASSERT_EQ(popups_.seen.size(), 1u);
    EXPECT_TRUE(popups_.seen[0].contains(QStringLiteral("missing/trend.png")));
}

QStringList labelsOf(const ChartLaidAxis& axis) {
    QStringList labels;
    for (const ChartTick& tick : axis.ticks)
        labels.append(tick.label);
    return labels;
}

bool roundStep(double step) {
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    return std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 ||
           std::abs(mantissa - 5) < 1e-6;
}

// A reconnect to another station with no pause between the reads: the curves break there, a
// thin vertical line marks it and the readout names each side's connection. A flat ratio gets a
// narrow axis around it; every tick is round; a redraw without new reads moves no label.
TEST(TrendWindowConnections, ANewConnectionBreaksTheCurvesWithAMarkAndTheAxesAreRound) {
    TrendHistory history;
    WarningsSeen popups;
    TrendWindow window{history, popups, nullptr};
    constexpr int kReads = 120;
    constexpr int64_t kInterval = 1000;
    history.setPollInterval(kInterval);
    int64_t t = kStart;
    for (const char* station : {"station A", "station B"}) {
        history.beginConnection(station);
        for (int i = 0; i < kReads; ++i, t += kInterval) {
            TrendPoint p;
            p.msecs = t;
            p.clean = 969.4F + static_cast<float>(i % 14);
            p.soiled = p.clean - 10.0F;
            p.ratio = 0.96F;
            history.add(p);
        }
    }
    window.resize(1200, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setRange(TrendRange::Last5Min);

    EXPECT_EQ(window.drawnConnectionMarks(), 2);  // both connections began in view
    for (int curve = 0; curve < 3; ++curve)
        EXPECT_EQ(window.drawnLines(curve), 2) << curve;
    const QString first = window.readoutAt(kStart + 10 * kInterval);
    const QString second = window.readoutAt(kStart + (kReads + 10) * kInterval);
    EXPECT_TRUE(first.endsWith(QStringLiteral("on station A"))) << first.toStdString();
    EXPECT_TRUE(second.endsWith(QStringLiteral("on station B"))) << second.toStdString();

    for (const ChartLaidAxis* axis : {&window.leftAxis(), &window.rightAxis()}) {
        EXPECT_TRUE(roundStep(axis->step)) << axis->step;
        // Ticks from end to end, each on a multiple of the step.
        ASSERT_FALSE(axis->ticks.empty());
        EXPECT_EQ(axis->ticks.front().at, axis->range.low);
        EXPECT_EQ(axis->ticks.back().at, axis->range.high);
        for (const ChartTick& tick : axis->ticks)
            EXPECT_NEAR(tick.at / axis->step, std::round(tick.at / axis->step), 1e-6);
    }
    EXPECT_GE(window.rightAxis().range.low, 0.8);  // not -0.04..1.96 around a flat 0.96
    EXPECT_LE(window.rightAxis().range.high, 1.1);
    EXPECT_LT(window.rightAxis().range.low, 0.96);
    EXPECT_GT(window.rightAxis().range.high, 0.96);

    const QStringList labels = labelsOf(window.timeAxis());
    ASSERT_GE(labels.size(), 3);
    for (const ChartTick& tick : window.timeAxis().ticks) {
        const QString& label = tick.label;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<int64_t>(tick.at));
        EXPECT_EQ(at.time().msec(), 0) << label.toStdString();
        EXPECT_EQ(at.time().second() % 5, 0) << label.toStdString();
        EXPECT_EQ(
            at.toString(label.size() > 5 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")),
            label);
    }
    const double leftLow = window.leftAxis().range.low;
    window.redraw();
    EXPECT_EQ(labelsOf(window.timeAxis()), labels);
    EXPECT_EQ(window.leftAxis().range.low, leftLow);
}

}  // namespace
}  // namespace nivo
