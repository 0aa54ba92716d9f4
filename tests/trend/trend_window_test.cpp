// The trend window offscreen over a day of reads (170 000 points with failed reads among them):
// it draws thinned curves broken at the failures, scales its axes to the data, follows the
// chosen range, reads out the values under the pointer and saves a PNG.
#include "trend/trend_window.h"

#include <gtest/gtest.h>

#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <vector>

#include "trend/trend_history.h"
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

TEST_F(TrendWindowTest, ADayOfReadsDrawsThinnedWithAGapAtEveryRunOfFailures) {
    window_.setRange(TrendRange::All);
    const int plotWidth = static_cast<int>(window_.chartView()->chart()->plotArea().width());
    ASSERT_GT(plotWidth, 100);
    const int failureRuns = kPoints / kFailEvery;
    for (int curve = 0; curve < 3; ++curve) {
        EXPECT_GT(window_.drawnPoints(curve), plotWidth / 2) << curve;
        EXPECT_LE(window_.drawnPoints(curve), 2 * plotWidth + 2 * failureRuns) << curve;
        // The last run of failures ends the day: a line before each run, none after the last.
        EXPECT_EQ(window_.drawnLines(curve), failureRuns) << curve;
    }
    // Auto-scaled to the data, the spike included; the ratio on its own axis.
    EXPECT_LE(window_.leftAxis()->min(), 650.0);
    EXPECT_GE(window_.leftAxis()->max(), 1500.0);
    EXPECT_LT(window_.leftAxis()->max(), 1700.0);
    EXPECT_LE(window_.rightAxis()->min(), 0.9);
    EXPECT_GE(window_.rightAxis()->max(), 0.99);
    EXPECT_LT(window_.rightAxis()->max(), 1.2);
    EXPECT_EQ(window_.timeAxis()->min().toMSecsSinceEpoch(), kStart);
    EXPECT_EQ(window_.timeAxis()->max().toMSecsSinceEpoch(), kStart + (kPoints - 1) * kStepMs);

    // Something was painted besides the background.
    const QImage image = window_.chartView()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    int coloured = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (QColor(image.pixel(x, y)).saturation() > 100) ++coloured;
    EXPECT_GT(coloured, 200);
}

TEST_F(TrendWindowTest, TheChosenRangeEndsAtTheNewestRead) {
    struct Case {
        int index;
        int64_t length;
    };
    const int64_t last = kStart + (kPoints - 1) * kStepMs;
    for (const Case c : {Case{0, 5 * 60'000}, Case{1, 3'600'000}, Case{2, 86'400'000}}) {
        window_.rangeBox()->setCurrentIndex(c.index);
        EXPECT_EQ(window_.timeAxis()->max().toMSecsSinceEpoch(), last) << c.index;
        EXPECT_EQ(window_.timeAxis()->min().toMSecsSinceEpoch(), last - c.length) << c.index;
    }
    // The last five minutes hold 600 reads and no failure: one line each, every read drawn
    // when the plot is wider than 600 columns, fewer otherwise.
    window_.rangeBox()->setCurrentIndex(0);
    EXPECT_EQ(window_.drawnLines(0), 1);
    EXPECT_LE(window_.drawnPoints(0), 601);
}

TEST_F(TrendWindowTest, ReadoutNamesTheNearestReadAndAFailureAsSuch) {
    const QString good = window_.readoutAt(kStart + kSpike * kStepMs + 100);
    EXPECT_TRUE(good.contains(QStringLiteral("clean 1500 W/m"))) << good.toStdString();
    const int failed = kFailEvery - 1;
    const QString gap = window_.readoutAt(kStart + failed * kStepMs);
    EXPECT_TRUE(gap.endsWith(QStringLiteral("read failed"))) << gap.toStdString();
    EXPECT_FALSE(gap.contains(QStringLiteral("clean 0"))) << gap.toStdString();
}

TEST_F(TrendWindowTest, LiveReadsRedrawSoonAndSaveImageWritesAPng) {
    window_.setRange(TrendRange::Last5Min);
    const int before = window_.drawnPoints(0);
    for (int i = 0; i < 10; ++i) {
        TrendPoint p;
        p.msecs = kStart + (kPoints + i) * kStepMs;
        p.clean = p.soiled = 2000.0F;
        p.ratio = 0.5F;
        history_.add(p);
        window_.scheduleRedraw();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_.leftAxis()->max() >= 2000.0; }, kWaitMs));
    EXPECT_GE(window_.drawnPoints(0), std::min(before, 590));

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

}  // namespace
}  // namespace nivo
