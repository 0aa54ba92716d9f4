// The Soiling Summary window offscreen over made-up recordings: a month with two cleanings shows
// its days, fitted intervals and cleanings, and the cleaning interval once the plant's figures
// are typed; it saves what it shows, says why a file cannot be analysed, reads the file being
// recorded now, and while a file is still coming it stays responsive and Cancel takes effect at
// once.
#include "soiling/soiling_window.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

#include "core/readings/reading_csv.h"
#include "soiling/soiling_chart.h"
#include "synth/synth_recording.h"
#include "ui/popups.h"

namespace nivo {
namespace {

// An upper limit only: the waits return as soon as their condition holds, so a generous value
// costs nothing when a test passes.
constexpr int kWaitMs = 30000;

// Keeps each message instead of showing it, so no dialog waits for a click and a test can check
// both what was said and that nothing was said. Popups and warnings go into one list in the order
// they came, as "title: message", and cannot be told apart there.
class SeenPopups final : public Popups {
public:
    void showPopup(QWidget*, const QString& title, const QString& message) override {
        seen.push_back(title + ": " + message);
    }
    void showWarning(QWidget*, const QString& title, const QString& message) override {
        seen.push_back(title + ": " + message);
    }
    std::vector<QString> seen;
};

// Gives each test its own folder, a month of synthetic rows in it and a window already on screen.
// The members are destroyed in reverse order, so the window goes before the popups it was given
// and before the folder its files are in.
class SoilingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        month_ = dir_.filePath(QStringLiteral("month.csv"));
        synth::SynthPlan plan;  // 2026-06-01, 30 days every 60 s, at 8.5° E, 0.3 % a day
        // Counted from 0 at the plan's first day: 10 and 20 are 2026-06-11 and 2026-06-21, which
        // leaves three stretches of ten days.
        plan.cleaningDays = {10, 20};
        // The result converts to true when writing failed, hence ASSERT_FALSE.
        ASSERT_FALSE(synth::writeSynthRecording(month_, plan));
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // True means that the reading ended in time, not that it succeeded: a refused file gives true
    // as well, so callers check the status or the popups. qWaitFor keeps the event loop running,
    // which lets the window take in the outcome meanwhile.
    bool openAndWait(std::vector<QString> paths) {
        window_.openFiles(std::move(paths));
        return QTest::qWaitFor([&] { return !window_.reading(); }, kWaitMs);
    }

    // A missing item reads as an empty text, so a table with a gap fails the comparison instead of
    // crashing the test.
    QString cell(QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item != nullptr ? item->text() : QString();
    }

    QTemporaryDir dir_;
    QString month_;
    SeenPopups popups_;
    SoilingWindow window_{popups_};
};

TEST_F(SoilingWindowTest, AMonthShowsItsDaysIntervalsCleaningsAndTheIntervalThatPays) {
    EXPECT_FALSE(window_.isModal());
    EXPECT_FALSE(window_.saveJsonButton()->isEnabled());
    ASSERT_TRUE(openAndWait({month_}));
    EXPECT_TRUE(popups_.seen.empty());
    EXPECT_FALSE(window_.progress()->isVisible());
    // 30 days of 1440 minutes, one row a minute, make 43200.
    EXPECT_EQ(window_.status()->text(), QStringLiteral("1 recording: 43200 read, 43200 analysed, "
                                                       "none skipped"));
    EXPECT_EQ(window_.chart()->validPoints(), 30);
    EXPECT_EQ(window_.chart()->invalidPoints(), 0);
    EXPECT_EQ(window_.chart()->fittedLines(), 3);
    EXPECT_EQ(window_.chart()->cleaningMarks(), 2);
    EXPECT_EQ(window_.dayTable()->rowCount(), 30);

    QTableWidget* intervals = window_.intervalTable();
    ASSERT_EQ(intervals->rowCount(), 3);
    // The first day, then the day of each cleaning: a cleaning's day opens the new interval.
    const char* starts[] = {"2026-06-01", "2026-06-11", "2026-06-21"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(intervals, row, 0), QString::fromLatin1(starts[row]));
        EXPECT_EQ(cell(intervals, row, 2), QStringLiteral("10"));
        // The plan's loss of 0.3 % a day, shown as a negative rate in percent. The tolerance
        // leaves room for the fit and for the rounding of the cell.
        EXPECT_NEAR(cell(intervals, row, 3).toDouble(), -0.3, 0.01);
        EXPECT_EQ(cell(intervals, row, 5), QStringLiteral("yes"));
    }
    const QString summary = window_.summaryLabel()->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("Cleanings: 2, on 2026-06-11, 2026-06-21")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Cleaning interval: not given: give the plant's")));
    EXPECT_TRUE(summary.contains(QStringLiteral("irradiance-weighted centre")));

    // The plant's figures change the summary at once, without reading again.
    window_.dailyYieldEntry()->setText(QStringLiteral("5000"));
    window_.priceEntry()->setText(QStringLiteral("0.10"));
    // Two of the three figures are not enough; the interval appears only with the cleaning cost.
    EXPECT_FALSE(window_.analysis()->summary.cleaningInterval);
    window_.cleaningCostEntry()->setText(QStringLiteral("500"));
    // Still not reading, so the interval came from the analysis already in memory.
    EXPECT_FALSE(window_.reading());
    ASSERT_TRUE(window_.analysis()->summary.cleaningInterval);
    const QRegularExpression pays(
        QStringLiteral("Cleaning interval that pays: every ([0-9.]+) days"));
    const auto match = pays.match(window_.summaryLabel()->text());
    ASSERT_TRUE(match.hasMatch()) << window_.summaryLabel()->text().toStdString();
    // With these figures 1000 / 1.5 is 666.7, whose root is 25.8. The rate is the fitted one, so
    // the result may shift a little: 0.29 % a day instead of 0.30 would give 26.3.
    EXPECT_NEAR(match.captured(1).toDouble(), 25.8, 1.0);  // √(2·500 / (0.003·5000·0.10))
    // A figure that is no number is said, and the interval is not given.
    window_.priceEntry()->setText(QStringLiteral("ten"));
    EXPECT_FALSE(window_.analysis()->summary.cleaningInterval);
    EXPECT_TRUE(window_.summaryLabel()->text().contains(
        QStringLiteral("The price is not a positive number")));

    // The method's fields take effect when the files are read again.
    window_.longitudeEntry()->setText(QStringLiteral("8.5"));
    window_.analyseButton()->click();
    EXPECT_TRUE(window_.reading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.reading(); }, kWaitMs));
    EXPECT_TRUE(window_.summaryLabel()->text().contains(
        QString::fromUtf8("Solar noon from longitude 8.50\u00B0 E and the equation of time")));
    EXPECT_EQ(window_.chart()->cleaningMarks(), 2);
}

TEST_F(SoilingWindowTest, SavesWhatItShowsAndKeepsItWhenASaveFails) {
    ASSERT_TRUE(openAndWait({month_}));
    const QString json = dir_.filePath(QStringLiteral("s.json"));
    ASSERT_TRUE(window_.saveJson(json));
    QFile j(json);
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(j.readAll()).object();
    EXPECT_EQ(root["days"].toArray().size(), 30);
    EXPECT_EQ(root["cleanings"].toArray().size(), 2);

    const QString csv = dir_.filePath(QStringLiteral("daily.csv"));
    ASSERT_TRUE(window_.exportDailyCsv(csv));
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = c.readAll().split('\n');
    // Rows end in CR LF and the split is at LF, so the CR stays on the line.
    EXPECT_EQ(lines.front(), "date,soiling_ratio,insolation_Wh_m2,valid\r");
    // Only the first digits are compared, because the rest depends on the computed ratio.
    EXPECT_TRUE(lines[1].startsWith("2026-06-01,0.99"));

    const QString png = dir_.filePath(QStringLiteral("chart.png"));
    ASSERT_TRUE(window_.saveImage(png));
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    // The image is in device pixels: at a ratio of 2, a chart of 600 by 400 is saved as 1200 by
    // 800.
    EXPECT_EQ(image.size(), window_.chart()->size() * window_.chart()->devicePixelRatio());

    // A missing folder makes the write fail whatever rights the user running the test has.
    const QString nowhere = dir_.filePath(QStringLiteral("no-such-folder/s.json"));
    EXPECT_FALSE(window_.saveJson(nowhere));
    // Exactly one message also shows that the three successful saves above raised none.
    ASSERT_EQ(popups_.seen.size(), 1u);
    EXPECT_TRUE(popups_.seen[0].startsWith(
        QStringLiteral("Save failed: The JSON file could not be written to %1").arg(nowhere)));
    EXPECT_TRUE(window_.analysis().has_value());
    EXPECT_TRUE(window_.saveJsonButton()->isEnabled());
}

TEST_F(SoilingWindowTest, SaysWhyAFileCannotBeAnalysed) {
    // A good analysis comes first, so that the checks at the end show it being cleared and not
    // merely absent.
    ASSERT_TRUE(openAndWait({month_}));
    const QString other = dir_.filePath(QStringLiteral("notes.csv"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("site,station\r\nNorth,S-7\r\n");
    f.close();
    // The good file is given along with the bad one: a single file that is refused leaves no
    // analysis at all, not one of the remaining files.
    ASSERT_TRUE(openAndWait({month_, other}));
    ASSERT_EQ(popups_.seen.size(), 1u);
    EXPECT_TRUE(popups_.seen[0].contains(
        QStringLiteral("%1:1: not a recording: its first line is not a recording's header")
            .arg(other)))
        << popups_.seen[0].toStdString();
    EXPECT_TRUE(window_.status()->text().startsWith(QStringLiteral("Not analysed: %1").arg(other)));
    EXPECT_FALSE(window_.analysis().has_value());
    EXPECT_EQ(window_.chart()->validPoints(), 0);
    EXPECT_EQ(window_.intervalTable()->rowCount(), 0);
    EXPECT_FALSE(window_.saveJsonButton()->isEnabled());
}

TEST_F(SoilingWindowTest, ReadsTheRecordingBeingWrittenNow) {
    EXPECT_FALSE(window_.currentButton()->isEnabled());
    // A recording the program is writing: its last row is only half there.
    QFile f(month_);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ReadingRecord r;
    r.time = QDateTime(QDate(2026, 7, 1), QTime(0, 0), QTimeZone(7200));
    const std::string row = readingCsvLine(r);
    // Half the row and no line end, as a reader may find a file in the middle of a write. It
    // counts as read but not as analysed: 43201 against 43200.
    f.write(row.data(), static_cast<qint64>(row.size() / 2));
    f.close();
    window_.setCurrentRecording(month_);
    ASSERT_TRUE(window_.currentButton()->isEnabled());
    window_.currentButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.reading(); }, kWaitMs));
    EXPECT_EQ(window_.status()->text(),
              QStringLiteral("1 recording: 43201 read, 43200 analysed; skipped: 1 cut_short"));
    // A cut last row is normal in a file still being written, so it appears in the status and
    // raises no popup.
    EXPECT_TRUE(popups_.seen.empty());
    // An empty path means that nothing is being recorded.
    window_.setCurrentRecording(QString());
    EXPECT_FALSE(window_.currentButton()->isEnabled());
}

#if defined(Q_OS_UNIX)
TEST_F(SoilingWindowTest, WhileAFileIsStillComingTheWindowRespondsAndCancelsAtOnce) {
    // A pipe gives rows only as fast as its writer: here the test, which stops half way.
    const QString fifo = dir_.filePath(QStringLiteral("live.csv"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Opening a pipe for reading blocks until a writer opens it, and the writer comes later on
    // this same thread. The call can return only if the file is opened on another thread.
    window_.openFiles({fifo});
    EXPECT_TRUE(window_.reading());
    EXPECT_TRUE(window_.progress()->isVisible());
    EXPECT_TRUE(window_.cancelButton()->isVisible());
    QFile writer(fifo);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));  // once the window's reader has it open
    QFile month(month_);
    ASSERT_TRUE(month.open(QIODevice::ReadOnly));
    const QByteArray half = month.read(month.size() / 2);
    // A pipe holds far less than half a month of rows, so this completes only because the reader
    // keeps taking them.
    ASSERT_EQ(writer.write(half), half.size());
    ASSERT_TRUE(writer.flush());
    // The progress arrives while the reader waits for more; a pipe's length is not known.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window_.status()->text().startsWith(QStringLiteral("Read ")); }, kWaitMs))
        << window_.status()->text().toStdString();
    // A maximum of 0, with the minimum also 0, is Qt's busy bar without a percentage.
    EXPECT_EQ(window_.progress()->maximum(), 0);
    EXPECT_TRUE(window_.reading());

    QTest::mouseClick(window_.cancelButton(), Qt::LeftButton);
    // Checked straight after the click with no wait in between: cancelling must not depend on the
    // reader, which is still waiting on the pipe.
    EXPECT_FALSE(window_.reading());
    EXPECT_FALSE(window_.progress()->isVisible());
    EXPECT_EQ(window_.status()->text(), QStringLiteral("Cancelled: nothing analysed."));
    writer.close();  // the reader sees the end, and its outcome is dropped

    // A new reading must work right after the cancelled one, and the late outcome of that one must
    // neither replace its result nor raise a popup.
    ASSERT_TRUE(openAndWait({month_}));
    EXPECT_EQ(window_.chart()->validPoints(), 30);
    EXPECT_TRUE(popups_.seen.empty());
}
#endif

}  // namespace
}  // namespace nivo
