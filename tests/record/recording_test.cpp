// Recording readings from the Tools menu, in the whole program against the simulated station:
// the file holds exactly the reads the values panel showed, in order, with the station's words;
// failed reads add no row and leave a gap in the trend; "Clear" touches neither; a folder that
// can't be written starts nothing. How the system's own file faults end a recording is the
// platform's (recording_posix_test.cpp, recording_win32_test.cpp).
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/main_window.h"
#include "app/recording.h"
#include "core/readings/reading_csv.h"
#include "measure/measurement_panel.h"
#include "sim/station.h"
#include "soiling/soiling_window.h"
#include "station/register_map.h"
#include "tests/record/record_support.h"
#include "tests/record/recording_fixture.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"
#include "ui/display_fields.h"

namespace nivo {
namespace {

using test::kInterval;
using test::kPinned;
using test::kReadsToSee;
using test::kWaitMs;
using test::RecordingTest;

TEST_F(RecordingTest, ContinuousReadingRecordsExactlyTheReadsThePanelShowed) {
    startFromMenu();
    ASSERT_TRUE(recording().active());
    EXPECT_TRUE(suggested_.endsWith(QStringLiteral(".csv")));
    EXPECT_TRUE(QFileInfo(suggested_).fileName().startsWith(QStringLiteral("nivo-readings-")));
    // In the documents folder, or the home folder where there is none: a folder that exists.
    EXPECT_TRUE(QFileInfo(suggested_).dir().exists()) << suggested_.toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Recording readings to %1").arg(csv_)));
    EXPECT_FALSE(toolsAction(QString::fromUtf8("Start Recording\u2026"))->isEnabled());
    EXPECT_TRUE(toolsAction(QStringLiteral("Stop Recording"))->isEnabled());
    EXPECT_TRUE(recording().indicator()->isVisibleTo(&t_.app().window()));
    EXPECT_EQ(recording().indicator()->text(), QString::fromUtf8("\u25CF REC 0"));

    panel().onScanRateChange(QString::fromLatin1(kInterval));
    panel().onKeepUpdating();
    ASSERT_TRUE(waitForShown(kReadsToSee / 2));
    // "Clear" resets the counters and touches neither the recording nor the trend.
    const std::size_t trendBefore = t_.app().trendHistory().points().size();
    panel().clearButton()->click();
    EXPECT_TRUE(recording().active());
    EXPECT_EQ(t_.app().trendHistory().points().size(), trendBefore);
    ASSERT_TRUE(waitForShown(kReadsToSee));
    panel().onStop();
    QTest::qWait(0);
    QCoreApplication::processEvents();  // the snapshot of the last read shown
    const long long rows = recording().rows();
    EXPECT_EQ(recording().indicator()->text(), QString::fromUtf8("\u25CF REC %1").arg(rows));
    toolsAction(QStringLiteral("Stop Recording"))->trigger();
    EXPECT_FALSE(recording().active());
    EXPECT_FALSE(recording().indicator()->isVisibleTo(&t_.app().window()));
    EXPECT_TRUE(logHas(QStringLiteral("Recording stopped: %1 rows in %2").arg(rows).arg(csv_)));

    const auto cells = test::csvRows(csv_.toStdString());
    ASSERT_EQ(cells.size(), shown_.size());
    ASSERT_EQ(static_cast<long long>(cells.size()), rows);
    long long lastTry = 0;
    int restarts = 0;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        const auto& row = cells[r];
        ASSERT_EQ(row.size(), std::size_t(test::kCells)) << "row " << r;
        for (std::size_t v = 0; v < 12; ++v) {
            EXPECT_EQ(QString::fromStdString(row[test::kFirstValueCell + v]), shown_[r][v])
                << "row " << r << " value " << v;
        }
        // The station's words: register 0 counts its answered reads, the rest as pinned.
        EXPECT_EQ(row[test::kFirstWordCell], std::to_string(r + 1)) << "row " << r;
        for (std::size_t w = 0; w < kPinned.size(); ++w)
            EXPECT_EQ(row[test::kFirstWordCell + 1 + w], std::to_string(kPinned[w]));
        // Try numbers count up from 1, and start again once, after "Clear".
        const long long tryNumber = std::stoll(row[1]);
        const bool restart = r > 0 && tryNumber == 1;
        restarts += restart ? 1 : 0;
        EXPECT_TRUE(tryNumber == lastTry + 1 || restart) << "row " << r;
        lastTry = tryNumber;
    }
    EXPECT_EQ(restarts, 1) << "the try numbers restart at the one \"Clear\" only";
    if (test::kPythonAtHand) {
        const std::string parsed = test::runPython(test::kParseBothWays, csv_);
        EXPECT_NE(parsed.find("rows " + std::to_string(rows) + "\n"), std::string::npos) << parsed;
        EXPECT_NE(parsed.find("clean 1\n"), std::string::npos) << parsed;
    }
}

// The row is on disk before the panel shows its read: at the moment a read's clean value reaches
// the panel, the file already holds a row for every read shown so far, this one included.
TEST_F(RecordingTest, ARowIsOnDiskBeforeThePanelShowsItsRead) {
    startFromMenu();
    ASSERT_TRUE(recording().active());
    std::vector<std::size_t> rowsWhenShown;
    QObject::connect(&t_.ctx().fields, &DisplayFields::changed, [&](Field key, const QString&) {
        if (key == Field::gC) rowsWhenShown.push_back(test::csvRows(csv_.toStdString()).size());
    });
    panel().onScanRateChange(QString::fromLatin1(kInterval));
    panel().onKeepUpdating();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsWhenShown.size() >= 5; }, kWaitMs));
    panel().onStop();
    for (std::size_t i = 0; i < rowsWhenShown.size(); ++i)
        EXPECT_EQ(rowsWhenShown[i], i + 1) << "read " << i + 1;
}

TEST_F(RecordingTest, AFailedReadAddsNoRowAndIsAGapInTheTrend) {
    ASSERT_TRUE(recording().start(csv_, ExistingFile::Refuse));
    const std::size_t before = t_.app().trendHistory().points().size();
    panel().onUpdateOnce();
    station_.injectFault(sim::Fault::Exception);
    panel().onUpdateOnce();
    panel().onUpdateOnce();
    EXPECT_EQ(recording().rows(), 2);
    const auto cells = test::csvRows(csv_.toStdString());
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0][1], "1");
    EXPECT_EQ(cells[1][1], "3");

    const auto points = t_.app().trendHistory().points().subspan(before);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FALSE(points[0].isGap());
    EXPECT_TRUE(points[1].isGap());
    EXPECT_FALSE(points[2].isGap());
    EXPECT_EQ(points[2].clean, 2.0F);  // register 0 of the station's second answer
}

TEST_F(RecordingTest, AFolderThatCannotBeWrittenStartsNothing) {
    const QString missing = dir_.filePath(QStringLiteral("gone/readings.csv"));
    recording().setSaveOffer(
        {[&](QWidget*, const QString&, const QString&, const QString&) { return missing; }});
    toolsAction(QString::fromUtf8("Start Recording\u2026"))->trigger();
    EXPECT_FALSE(recording().active());
    ASSERT_EQ(t_.popups().boxes.size(), 1u);
    EXPECT_EQ(t_.popups().boxes[0].kind, QStringLiteral("warning"));
    EXPECT_TRUE(t_.popups().boxes[0].message.contains(test::noSuchFolderText()))
        << t_.popups().boxes[0].message.toStdString();
    EXPECT_FALSE(recording().indicator()->isVisibleTo(&t_.app().window()));
    EXPECT_TRUE(toolsAction(QString::fromUtf8("Start Recording\u2026"))->isEnabled());
    // A cancelled dialog starts nothing and says nothing.
    recording().setSaveOffer(
        {[](QWidget*, const QString&, const QString&, const QString&) { return QString(); }});
    toolsAction(QString::fromUtf8("Start Recording\u2026"))->trigger();
    EXPECT_FALSE(recording().active());
    EXPECT_EQ(t_.popups().boxes.size(), 1u);
}

TEST_F(RecordingTest, TrendOpensFromToolsOnceAndShowsTheReads) {
    QAction* trend = toolsAction(QStringLiteral("Trend"));
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    for (int i = 0; i < 3; ++i)
        panel().onUpdateOnce();
    trend->trigger();
    trend->trigger();
    const auto windows = t_.app().window().findChildren<TrendWindow*>();
    ASSERT_EQ(windows.size(), 1);
    TrendWindow* w = windows[0];
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    EXPECT_FALSE(w->isModal());
    // Clean irradiance 1, 2, 3 (register 0 counts the answers) and soiled 790: within a pixel
    // column of each other, so thinned to one line, and the axis fitted around them.
    EXPECT_EQ(w->drawnLines(0), 1);
    EXPECT_GE(w->drawnPoints(0), 1);
    EXPECT_LE(w->leftAxis().range.low, 1.0);
    EXPECT_GE(w->leftAxis().range.high, 790.0);
    EXPECT_LE(w->leftAxis().range.high, 1000.0);  // rounded out to the next tick
    // A new read reaches the open window.
    station_.setReg(station::kMeasBlockStart + 1, 5000);
    panel().onUpdateOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->leftAxis().range.high >= 5000.0; }, kWaitMs));
}

TEST_F(RecordingTest, SoilingSummaryOpensFromToolsAndReadsTheRecordingBeingWritten) {
    // The last of the Tools entries; one window however often it is chosen.
    const QList<QAction*> actions = t_.app().window().toolsMenu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.back()->text(), QString::fromUtf8("Soiling Summary\u2026"));
    actions.back()->trigger();
    actions.back()->trigger();
    ASSERT_EQ(t_.app().window().findChildren<SoilingWindow*>().size(), 1);
    SoilingWindow* w = t_.app().soilingWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    EXPECT_FALSE(w->isModal());
    EXPECT_FALSE(w->currentButton()->isEnabled());

    startFromMenu();
    EXPECT_TRUE(w->currentButton()->isEnabled());
    for (int i = 0; i < 3; ++i)
        panel().onUpdateOnce();
    ASSERT_EQ(recording().rows(), 3);
    w->currentButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->reading(); }, kWaitMs));
    ASSERT_TRUE(w->analysis().has_value()) << w->status()->text().toStdString();
    EXPECT_EQ(w->analysis()->read.rows.read, 3);
    EXPECT_EQ(w->analysis()->read.rows.kept(), 3);
    ASSERT_EQ(w->dayTable()->rowCount(), 1);
    toolsAction(QStringLiteral("Stop Recording"))->trigger();
    EXPECT_FALSE(w->currentButton()->isEnabled());
}

}  // namespace
}  // namespace nivo
