// The recorder's Windows file: a CSV that a spreadsheet holds open refuses the recorder's
// writes; the rows wait, in order, and none is lost or written twice once it is free again. A
// folder named after a user with a non-ASCII name ("Jürgen") works as any other.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "core/readings/reading_recorder.h"
#include "tests/support/file_contents.h"
#include "tests/support/spreadsheet_hold_win32.h"

namespace nivo {
namespace {

ReadingRecord record(long long tryNumber) {
    ReadingRecord r;
    r.time = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 7, 250), QTimeZone(3600));
    r.tryNumber = tryNumber;
    r.words = {1200, 790, 8123, 7890, 65436, 9726, 65533, 3, 2534, 2500, 12345};
    return r;
}

using test::SpreadsheetHold;

class RecorderWindowsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Jürgen")));
        path_ = dir_.filePath(QStringLiteral("Jürgen/Messung °C.csv"));
    }

    std::unique_ptr<ReadingRecorder> opened() {
        auto result = ReadingRecorder::open(path_.toStdString(), ExistingFile::Refuse);
        if (auto* error = std::get_if<RecorderError>(&result)) {
            ADD_FAILURE() << faultName(error->kind) << ": " << error->message;
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<ReadingRecorder>>(result));
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(RecorderWindowsFileTest, RowsInAFolderWithANonAsciiNameAreOnDiskAtOnce) {
    auto recorder = opened();
    ASSERT_TRUE(recorder);
    ASSERT_FALSE(recorder->append(record(1)));
    ASSERT_FALSE(recorder->append(record(2)));
    EXPECT_EQ(test::fileContents(path_),
              readingCsvHeader() + readingCsvLine(record(1)) + readingCsvLine(record(2)));
    EXPECT_EQ(recorder->rows(), 2);
    EXPECT_FALSE(recorder->close());
}

TEST_F(RecorderWindowsFileTest, RowsWaitWhileASpreadsheetHoldsTheFileAndNoneIsLost) {
    auto recorder = opened();
    ASSERT_TRUE(recorder);
    ASSERT_FALSE(recorder->append(record(1)));

    SpreadsheetHold spreadsheet(path_);
    ASSERT_TRUE(spreadsheet.holding());
    // Refused by Windows: the reads go on, the rows wait, and the reason is said in words.
    EXPECT_FALSE(recorder->append(record(2)));
    EXPECT_FALSE(recorder->append(record(3)));
    EXPECT_EQ(recorder->rowsWaiting(), 2);
    EXPECT_EQ(recorder->rows(), 1);
    EXPECT_NE(recorder->waitReason().find("open in another program"), std::string::npos)
        << recorder->waitReason();
    // A stop while the file is held closes nothing: the waiting rows would be lost.
    const auto notYet = recorder->close();
    ASSERT_TRUE(notYet);
    EXPECT_EQ(recorder->rowsWaiting(), 2);

    spreadsheet.release();
    EXPECT_FALSE(recorder->append(record(4)));
    EXPECT_EQ(recorder->rowsWaiting(), 0);
    EXPECT_EQ(recorder->waitReason(), "");
    EXPECT_EQ(recorder->rows(), 4);
    EXPECT_EQ(test::fileContents(path_), readingCsvHeader() + readingCsvLine(record(1)) +
                                             readingCsvLine(record(2)) + readingCsvLine(record(3)) +
                                             readingCsvLine(record(4)));
    EXPECT_FALSE(recorder->close());
}

TEST_F(RecorderWindowsFileTest, ACloseWritesTheWaitingRowsOnceTheFileIsFree) {
    auto recorder = opened();
    ASSERT_TRUE(recorder);
    {
        SpreadsheetHold spreadsheet(path_);
        ASSERT_TRUE(spreadsheet.holding());
        EXPECT_FALSE(recorder->append(record(1)));
        EXPECT_EQ(recorder->rowsWaiting(), 1);
    }
    EXPECT_FALSE(recorder->close());
    EXPECT_EQ(recorder->rows(), 1);
    EXPECT_EQ(test::fileContents(path_), readingCsvHeader() + readingCsvLine(record(1)));
}

TEST_F(RecorderWindowsFileTest, AFileHeldAtTheStartIsRefusedInWords) {
    {
        QFile old(path_);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write("old\n"), 4);
    }
    SpreadsheetHold spreadsheet(path_);
    ASSERT_TRUE(spreadsheet.holding());
    auto result = ReadingRecorder::open(path_.toStdString(), ExistingFile::Replace);
    ASSERT_TRUE(std::holds_alternative<RecorderError>(result));
    const RecorderError& error = std::get<RecorderError>(result);
    EXPECT_EQ(error.kind, RecorderFault::Open);
    EXPECT_NE(error.message.find("open in another program"), std::string::npos) << error.message;
    spreadsheet.release();
    EXPECT_EQ(test::fileContents(path_), "old\n");
}

}  // namespace
}  // namespace nivo
