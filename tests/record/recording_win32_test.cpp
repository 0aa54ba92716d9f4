// Recording on Windows while a spreadsheet opens the file: Windows refuses the program's writes
// as long as the spreadsheet holds it. The program says so in words, keeps reading, will not
// stop the recording while rows would be lost, and once the file is free again writes every
// waiting row in order: the file holds each read the panel showed, none lost or twice.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <string>

#include "tests/record/recording_fixture.h"
#include "tests/support/spreadsheet_hold_win32.h"

namespace nivo {
namespace {

using test::kInterval;
using test::kWaitMs;
using test::RecordingTest;

constexpr std::size_t kReadsBeforeHold = 3;
constexpr std::size_t kReadsWhileHeld = 5;

using test::SpreadsheetHold;

TEST_F(RecordingTest, ASpreadsheetHoldingTheFileLosesNoRowAndReadingGoesOn) {
    startFromMenu();
    ASSERT_TRUE(recording().active());
    panel().onScanRateChange(QString::fromLatin1(kInterval));
    panel().onKeepUpdating();
    ASSERT_TRUE(waitForShown(kReadsBeforeHold));

    SpreadsheetHold spreadsheet(csv_);
    ASSERT_TRUE(spreadsheet.holding()) << ::GetLastError();
    // Said once, in words; the reads go on while the rows wait.
    const QString waits = QStringLiteral("Recording to %1 waits: ").arg(csv_);
    const auto saidWaits = [&] {
        const QStringList lines = t_.logLines();
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString& l) { return l.startsWith(waits); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return saidWaits() > 0; }, kWaitMs));
    const std::size_t heldAt = shown_.size();
    ASSERT_TRUE(waitForShown(heldAt + kReadsWhileHeld));
    EXPECT_TRUE(recording().active());
    EXPECT_TRUE(panel().keepUpdating());
    EXPECT_EQ(saidWaits(), 1) << "said once, not at every read";
    for (const QString& line : t_.logLines()) {
        if (line.startsWith(waits)) {
            EXPECT_TRUE(line.contains(QStringLiteral("open in another program")))
                << line.toStdString();
        }
    }

    // A stop now would lose the waiting rows: the recording goes on and the user is told why.
    toolsAction(QStringLiteral("Stop Recording"))->trigger();
    EXPECT_TRUE(recording().active());
    ASSERT_EQ(t_.popups().boxes.size(), 1u);
    EXPECT_EQ(t_.popups().boxes[0].kind, QStringLiteral("warning"));
    EXPECT_TRUE(t_.popups().boxes[0].message.startsWith(
        QStringLiteral("Cannot stop recording to %1 yet: ").arg(csv_)))
        << t_.popups().boxes[0].message.toStdString();

    // Closed in the spreadsheet: the next read brings every waiting row into the file.
    spreadsheet.release();
    EXPECT_TRUE(logHas(
        QStringLiteral("Recording to %1 goes on: every waiting row is in the file").arg(csv_)));
    const std::size_t freedAt = shown_.size();
    ASSERT_TRUE(waitForShown(freedAt + 2));
    panel().onStop();
    QTest::qWait(0);
    QCoreApplication::processEvents();  // the snapshot of the last read shown
    const long long rows = recording().rows();
    toolsAction(QStringLiteral("Stop Recording"))->trigger();
    EXPECT_FALSE(recording().active());
    EXPECT_TRUE(logHas(QStringLiteral("Recording stopped: %1 rows in %2").arg(rows).arg(csv_)));

    const auto cells = test::csvRows(csv_.toStdString());
    ASSERT_EQ(cells.size(), shown_.size());
    ASSERT_EQ(static_cast<long long>(cells.size()), rows);
    for (std::size_t r = 0; r < cells.size(); ++r) {
        ASSERT_EQ(cells[r].size(), std::size_t(test::kCells)) << "row " << r;
        // Register 0 counts the station's answers: each read once, in the order it came.
        EXPECT_EQ(cells[r][test::kFirstWordCell], std::to_string(r + 1)) << "row " << r;
        for (std::size_t v = 0; v < shown_[r].size(); ++v) {
            EXPECT_EQ(QString::fromStdString(cells[r][test::kFirstValueCell + v]), shown_[r][v])
                << "row " << r << " value " << v;
        }
    }
}

}  // namespace
}  // namespace nivo
