/*
 * Checks how a reading becomes a CSV line and when a read counts as a record at all. One fixed
 * sample feeds the tests: its line is split back into cells and compared with the expected texts,
 * or two whole lines are compared with each other. The time cell gets tests of its own for UTC and
 * for a negative offset, and the number format must not follow the default locale.
 */
#include "core/readings/reading_csv.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <sstream>
#include <vector>

namespace nivo {
namespace {

// Takes a line of at least two characters, since size() - 2 is unsigned and would wrap. It splits
// at every comma and knows no quoting, so a comma inside a value shows up as an extra cell.
std::vector<std::string> splitCells(std::string line) {
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    line.resize(line.size() - 2);
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ','))
        cells.push_back(cell);
    // getline yields no cell after a final comma: "a,b," gives two, and this adds the empty third.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

ReadingRecord sample() {
    ReadingRecord r;
    r.time = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 7, 250), QTimeZone(3600));
    r.tryNumber = 17;
    // 65436 and 65533 lie above 32767 so that the signed reading of a word is covered: less 65536
    // they are -100 and -3.
    r.words = {812, 790, 8123, 7890, 65436, 9726, 65533, 3, 2534, 2500, 12345};
    return r;
}

TEST(ReadingCsv, HeaderNamesEveryColumnOnceWithUnits) {
    const auto header = splitCells(readingCsvHeader());
    // Time and try, then twelve scaled columns at 2 to 13, then eleven raw words at 14 to 24. The
    // ASSERT guards the indexing below.
    ASSERT_EQ(header.size(), 2u + 12u + 11u);
    EXPECT_EQ(header[0], "time");
    EXPECT_EQ(header[1], "try");
    EXPECT_EQ(header[2], "clean_irradiance_W_m2");
    EXPECT_EQ(header[13], "lto_voltage_V");
    EXPECT_EQ(header[14], "reg0");
    EXPECT_EQ(header[24], "reg10");
}

TEST(ReadingCsv, LineHoldsThePanelTextsAndTheRawWords) {
    const auto cells = splitCells(readingCsvLine(sample()));
    // Scaled cells come first: 8123 gives 8.123, 65436 gives -1.0 and 9726 gives 0.9726. The same
    // words then follow unsigned and unscaled, so 65436 appears again as it was read.
    const std::vector<std::string> expected = {"2026-12-15T14:03:07.250+01:00",
                                               "17",
                                               "812",
                                               "790",
                                               "8.123",
                                               "7.890",
                                               "-1.0",
                                               "0.9726",
                                               "-3",
                                               "3",
                                               "25.34",
                                               "25.34",
                                               "25.0",
                                               "12.345",
                                               "812",
                                               "790",
                                               "8123",
                                               "7890",
                                               "65436",
                                               "9726",
                                               "65533",
                                               "3",
                                               "2534",
                                               "2500",
                                               "12345"};
    EXPECT_EQ(cells, expected);
}

TEST(ReadingCsv, ARecordNeedsTheWholeBlockAndIgnoresExtraWords) {
    const ReadingRecord r = sample();
    std::vector<uint16_t> words(r.words.begin(), r.words.end());
    // A twelfth word must leave no trace in the line; the resize below then cuts to ten, one short
    // of the block.
    words.push_back(7);
    const auto longer = readingRecordOf(r.time, r.tryNumber, words);
    ASSERT_TRUE(longer);
    EXPECT_EQ(readingCsvLine(*longer), readingCsvLine(r));
    words.resize(r.words.size() - 1);
    EXPECT_FALSE(readingRecordOf(r.time, r.tryNumber, words));
}

// A read as its listeners are told of it: only an answered one with the whole block is a record.
TEST(ReadingCsv, AToldReadIsARecordOnlyWhenAnsweredWithTheWholeBlock) {
    const ReadingRecord r = sample();
    const std::vector<uint16_t> block(r.words.begin(), r.words.end());
    const auto answered = readingRecordOf(r.time, MeasurementRead{true, r.tryNumber, block});
    ASSERT_TRUE(answered);
    EXPECT_EQ(readingCsvLine(*answered), readingCsvLine(r));
    // A full block does not make up for an unanswered read.
    EXPECT_FALSE(readingRecordOf(r.time, MeasurementRead{false, r.tryNumber, block}));
    EXPECT_FALSE(readingRecordOf(r.time, MeasurementRead{false, r.tryNumber, {}}));
    const std::vector<uint16_t> shorter(block.begin(), block.end() - 1);
    EXPECT_FALSE(readingRecordOf(r.time, MeasurementRead{true, r.tryNumber, shorter}));
}

TEST(ReadingCsv, UtcTimeKeepsItsOffsetForm) {
    ReadingRecord r = sample();
    // The 6 ms must be padded to .006, and UTC is written as +00:00, not Z.
    r.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc());
    EXPECT_EQ(splitCells(readingCsvLine(r))[0], "2026-01-02T03:04:05.006+00:00");
}

TEST(ReadingCsv, NegativeOffsetAndDecimalCommaLocale) {
    ReadingRecord r = sample();
    // The offset is -34200 seconds, which must come out as -09:30 with its half hour.
    r.time = QDateTime(QDate(2026, 7, 1), QTime(23, 59, 59, 999), QTimeZone(-(9 * 3600 + 30 * 60)));
    const std::string before = readingCsvLine(r);
    // A German locale writes a decimal comma, which would split a value into two cells. The
    // default is process-wide, so it is set back before the checks, and later tests do not inherit
    // it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string after = readingCsvLine(r);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(before, after);
    EXPECT_EQ(splitCells(after)[0], "2026-07-01T23:59:59.999-09:30");
}

}  // namespace
}  // namespace nivo
