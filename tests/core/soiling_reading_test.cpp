// Reading recordings for the soiling summary: the header is the recording's own, rows come one
// at a time in time order across files given in any order, exact copies are dropped, and every
// kind of bad input gets a message with the file and line or a count by reason. Real files in a
// temporary folder, written with the recording's own CSV record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <string>
#include <vector>

#include "core/readings/reading_csv.h"
#include "core/soiling/analysis.h"
#include "core/soiling/civil_day.h"
#include "core/soiling/reading/recording_header.h"
#include "core/soiling/reading/row_parser.h"
#include "synth/synth_recording.h"

namespace nivo::soiling {
namespace {

// Writes small CSV files into a temporary folder and runs the daily reading over them. The lines
// come from the recording's own header and row writers, so a case is often a good file with one
// thing spoilt: a column renamed, a value emptied, the clock set back. The reading gives either
// daily values with row counts and notes, or an error with a fault, a file and a line; readOk and
// readFails unpack the expected one and fail the test on the other. One test calls the row parser
// directly.
std::string header() {
    return readingCsvHeader();
}

// One row as the recorder writes it: `clean` W/m² and soiling ratio `ratio` at `time`.
std::string row(const QDateTime& time, int clean, double ratio, long long tryNumber = 1) {
    ReadingRecord r;
    r.time = time;
    r.tryNumber = tryNumber;
    // The word holds the ratio in ten-thousandths: 0.9726 becomes 9726. Rounding keeps a product
    // that lands just below a whole number from losing one.
    const auto ratioWord = static_cast<uint16_t>(std::lround(ratio * 10000));
    // For 812 and 0.9726 the first six words are 812, 790, 162, 158, 274 and 9726. clean / 5 is an
    // integer division, so 812 gives 162, not 162.4, and the fourth word is rounded from 162 ×
    // 0.9726.
    r.words = {static_cast<uint16_t>(clean),
               static_cast<uint16_t>(std::lround(clean * ratio)),
               static_cast<uint16_t>(clean / 5),
               static_cast<uint16_t>(std::lround(clean / 5 * ratio)),
               static_cast<uint16_t>(10000 - ratioWord),
               ratioWord,
               0,
               0,
               2500,
               2800,
               2450};
    return readingCsvLine(r);
}

// The zone is a fixed offset without summer-time rules, so the same wall time can be built twice,
// at +02:00 and at +01:00, as the night of the clock change needs.
QDateTime at(int y, int m, int d, int hour, int minute, int second = 0, int offsetHours = 2) {
    return QDateTime(QDate(y, m, d), QTime(hour, minute, second), QTimeZone(offsetHours * 3600));
}

class SoilingReading : public ::testing::Test {
protected:
    // Opened without the Text flag, so line ends and a byte-order mark reach the disk unchanged.
    // An existing file of that name is truncated, which lets a loop reuse one name, and f closes
    // on return, before the file is read.
    QString write(const QString& name, const std::string& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
        return path;
    }

    static std::variant<DailyRead, ReadError> read(const std::vector<QString>& paths,
                                                   Settings settings = {}) {
        return readDailyValues(paths, settings, {});
    }

    // An error is recorded as a test failure and an empty DailyRead comes back, so the test runs
    // on: assert the number of days before indexing them.
    static DailyRead readOk(const std::vector<QString>& paths, Settings settings = {}) {
        auto result = read(paths, settings);
        if (auto* error = std::get_if<ReadError>(&result)) {
            ADD_FAILURE() << error->text();
            return {};
        }
        return std::get<DailyRead>(result);
    }

    static ReadError readFails(const std::vector<QString>& paths) {
        auto result = read(paths);
        if (std::holds_alternative<DailyRead>(result)) {
            ADD_FAILURE() << "read without an error";
            return {};
        }
        return std::get<ReadError>(result);
    }

    static int64_t skipped(const DailyRead& r, SkipReason reason) {
        return r.rows.skipped[static_cast<std::size_t>(reason)];
    }

    // Matches a part of a note, so a test can pin the file, the line and the start of the message
    // without the rest or the order of the notes.
    static bool anyNote(const DailyRead& r, const std::string& part) {
        for (const std::string& n : r.notes) {
            if (n.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // Noon hours of one day every minute, bright and steady.
    static std::string brightHours(int y, int m, int d, int fromHour, int toHour, double ratio,
                                   int offsetHours = 2) {
        std::string rows;
        // toHour is excluded: 12 to 13 gives 60 rows, 12:00 to 12:59, and 11 to 13 gives 120.
        for (int minute = fromHour * 60; minute < toHour * 60; ++minute)
            rows += row(at(y, m, d, minute / 60, minute % 60, 0, offsetHours), 800, ratio);
        return rows;
    }

    QTemporaryDir dir_;
};

TEST_F(SoilingReading, TheHeaderIsTheRecordingsOwn) {
    std::string cut = header();
    // The comma goes with the name, so the header is one column shorter and clean_norm moves up
    // into column 8, the place the message names.
    cut.erase(cut.find(",soiling_ratio"), std::string(",soiling_ratio").size());
    std::string renamed = header();
    renamed.replace(renamed.find("soiling_ratio"), std::string("soiling_ratio").size(), "ratio");
    std::string extra = header();
    // The last two bytes are the line end, so the new column goes in before them.
    extra.insert(extra.size() - 2, ",station");
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // empty: it is a recording
    };
    // The first three are accepted: a header without rows is a recording, not an error. The last
    // two do not begin like a header and get a general message that names no column.
    const std::vector<Case> cases = {
        {"as written", header(), ""},
        {"with LF line ends", header().substr(0, header().size() - 2) + "\n", ""},
        {"behind a byte-order mark", "\xEF\xBB\xBF" + header(), ""},
        {"a column missing", cut,
         "column 8 of the header is \"clean_norm\" where a recording has \"soiling_ratio\" (the "
         "header lacks it)"},
        {"a column renamed", renamed,
         "column 8 of the header is \"ratio\" where a recording has \"soiling_ratio\" (the "
         "header lacks it)"},
        {"a column more", extra, "the header has a column the recording does not: \"station\""},
        {"a fleet's lines", "host,error," + header(), "its first line is not a recording's header"},
        {"JSON", "{\"host\":\"10.0.0.20\"}\n", "its first line is not a recording's header"},
    };
    for (const Case& c : cases) {
        const QString path = write("h.csv", c.text);
        auto result = read({path});
        if (c.message.empty()) {
            EXPECT_TRUE(std::holds_alternative<DailyRead>(result)) << c.what;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << c.what;
        const ReadError& e = std::get<ReadError>(result);
        EXPECT_EQ(e.fault, ReadFault::NotRecording) << c.what;
        EXPECT_EQ(e.line, 1) << c.what;
        EXPECT_NE(e.text().find(path.toStdString() + ":1: not a recording: " + c.message),
                  std::string::npos)
            << c.what << ": " << e.text();
    }
}

TEST_F(SoilingReading, ALineGivesARowOrTheReasonItHoldsNone) {
    const std::string good = row(at(2026, 6, 1, 13, 5, 7), 812, 0.9726);
    const std::string line = good.substr(0, good.size() - 2);
    // Changes the first match. The pattern must occur in the line, or replace throws on the npos
    // from find. The commas in a pattern such as ",812," tie the match to a whole field.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = line;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::string line;
        std::optional<SkipReason> reason;
    };
    // Emptying a field keeps both its commas and gives EmptyValue; dropping it with one comma
    // changes the number of fields and gives Malformed. The time needs a numeric offset: the Z
    // form is refused.
    const std::vector<Case> cases = {
        {"the recorder's row", line, std::nullopt},
        {"clean irradiance empty", replaced(",812,", ",,"), SkipReason::EmptyValue},
        {"soiling ratio empty", replaced(",0.9726,", ",,"), SkipReason::EmptyValue},
        {"time empty", replaced("2026-06-01T13:05:07.000+02:00", ""), SkipReason::EmptyValue},
        {"irradiance not a number", replaced(",812,", ",8l2,"), SkipReason::BadValue},
        {"time in UTC's Z form", replaced("+02:00", "Z"), SkipReason::BadValue},
        {"a date that does not exist", replaced("2026-06-01", "2026-02-30"), SkipReason::BadValue},
        {"an offset no zone has", replaced("+02:00", "+15:00"), SkipReason::BadValue},
        {"a field missing", replaced(",0.9726,", ","), SkipReason::Malformed},
        {"a field more", line + ",1", SkipReason::Malformed},
        {"the header again", header().substr(0, header().size() - 2), SkipReason::RepeatedHeader},
    };
    for (const Case& c : cases) {
        RecordingRow r;
        EXPECT_EQ(parseRow(c.line, recordingLayout(), r), c.reason) << c.what;
    }
    RecordingRow r;
    ASSERT_FALSE(parseRow(line, recordingLayout(), r));
    EXPECT_EQ(r.utcMs, at(2026, 6, 1, 13, 5, 7).toMSecsSinceEpoch());
    EXPECT_EQ(r.offsetSeconds, 7200);
    EXPECT_EQ(r.localDay, daysFromCivil(2026, 6, 1));
    EXPECT_FLOAT_EQ(r.clean, 812.0F);
    EXPECT_FLOAT_EQ(r.ratio, 0.9726F);
    // The word written is 812 / 5 = 162, read back in thousandths.
    EXPECT_FLOAT_EQ(r.cleanCurrent, 0.162F);
}

TEST_F(SoilingReading, FilesThatCannotBeAnalysedSayWhichAndWhy) {
    const QString empty = write("empty.csv", "");
    const ReadError e0 = readFails({empty});
    EXPECT_EQ(e0.fault, ReadFault::NotRecording);
    EXPECT_EQ(e0.text(), empty.toStdString() + ": is empty (0 bytes): not a recording");

    const ReadError folder = readFails({dir_.path()});
    EXPECT_EQ(folder.fault, ReadFault::Unreadable);
    EXPECT_EQ(folder.text(), dir_.path().toStdString() + ": is a folder, not a recording");

    const QString missing = dir_.filePath("missing.csv");
    const ReadError gone = readFails({missing});
    EXPECT_EQ(gone.fault, ReadFault::Unreadable);
    EXPECT_NE(gone.text().find(missing.toStdString() + ": cannot be opened: "), std::string::npos)
        << gone.text();

    // One bad file among good ones ends the reading, naming the bad one.
    const QString good = write("good.csv", header() + brightHours(2026, 6, 1, 12, 13, 0.98));
    const QString bad = write("bad.csv", "not,a,recording\r\n");
    const ReadError mixed = readFails({good, bad, good});
    EXPECT_EQ(mixed.file, bad.toStdString());
}

TEST_F(SoilingReading, AHugeFileOfNothingIsRefusedWithoutReadingItAll) {
    // A 2 GiB file of zero bytes (sparse where the file system allows): its first "line" has no
    // end, so it is no header; the check stops after a header's worth.
    const QString path = dir_.filePath("zeros.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // int64_t because 2 << 30 is 2147483648, one more than a 32-bit int can hold.
    ASSERT_TRUE(f.resize(int64_t{2} << 30));
    f.close();
    const ReadError e = readFails({path});
    EXPECT_EQ(e.fault, ReadFault::NotRecording);
    EXPECT_EQ(e.text(),
              path.toStdString() + ":1: not a recording: its first line is longer than any header");
}

TEST_F(SoilingReading, BadLinesAreCountedByReasonWithTheirFileAndLine) {
    std::string text = header();
    text += brightHours(2026, 6, 1, 12, 13, 0.98);  // lines 2..61
    std::string emptyRatio = row(at(2026, 6, 1, 13, 0), 800, 0.98);
    // 8 is the length of ",0.9800,": the field is emptied and its commas stay, so the number of
    // fields is unchanged.
    emptyRatio.replace(emptyRatio.find(",0.9800,"), 8, ",,");
    text += emptyRatio;                         // line 62
    text += header();                           // line 63: joined recordings
    text += std::string(100000, 'x') + "\r\n";  // line 64: far too long
    text += "garbage\r\n";                      // line 65
    const std::string last = row(at(2026, 6, 1, 13, 2), 800, 0.98);
    // Half a row without a line end, as when the writing stopped midway. It has a reason of its
    // own, CutShort, and does not count as malformed.
    text += last.substr(0, last.size() / 2);  // line 66: cut short
    const QString path = write("bad-lines.csv", text);
    const DailyRead r = readOk({path});
    const std::string name = path.toStdString();
    EXPECT_EQ(r.rows.read, 65);
    EXPECT_EQ(r.rows.kept(), 60);
    EXPECT_EQ(skipped(r, SkipReason::EmptyValue), 1);
    EXPECT_EQ(skipped(r, SkipReason::RepeatedHeader), 1);
    EXPECT_EQ(skipped(r, SkipReason::Malformed), 2);
    EXPECT_EQ(skipped(r, SkipReason::CutShort), 1);
    EXPECT_TRUE(anyNote(r, name + ":62: the time, clean irradiance"));
    EXPECT_TRUE(anyNote(r, name + ":63: the header again"));
    EXPECT_TRUE(anyNote(r, name + ":64: not a row of the recording"));
    EXPECT_TRUE(anyNote(r, name + ":65: not a row of the recording"));
    EXPECT_TRUE(anyNote(r, name + ":66: the last row is cut short"));
    ASSERT_EQ(r.days.size(), 1u);
    EXPECT_EQ(r.days[0].rows, 60);
}

TEST_F(SoilingReading, MessagesAreKeptUpToANumberAndTheRestCounted) {
    std::string text = header();
    for (int i = 0; i < 20; ++i)
        text += "garbage\r\n";
    const QString path = write("many.csv", text);
    Settings settings;
    settings.read.notesPerKind = 3;
    const DailyRead r = readOk({path}, settings);
    EXPECT_EQ(skipped(r, SkipReason::Malformed), 20);
    ASSERT_EQ(r.notes.size(), 4u);
    EXPECT_EQ(r.notes.back(), "... and 17 more lines skipped as malformed");
}

TEST_F(SoilingReading, FilesInAnyOrderGiveTheSameDaysAsOneFile) {
    synth::SynthPlan plan;
    plan.days = 4;
    plan.intervalSeconds = 120;
    plan.cleaningDays = {2};
    std::string whole = header();
    std::vector<std::string> perDay(plan.days, header());
    int index = 0;
    int32_t firstDay = 0;
    synth::forEachRecord(plan, [&](const ReadingRecord& record) {
        const std::string line = readingCsvLine(record);
        whole += line;
        const int32_t day = daysFromCivil(record.time.date().year(), record.time.date().month(),
                                          record.time.date().day());
        // The first record decides which day index 0 stands for. This needs the records to start
        // on the earliest day and to span no more than plan.days dates; a later date would index
        // past perDay.
        if (index++ == 0) firstDay = day;
        perDay[static_cast<std::size_t>(day - firstDay)] += line;
    });
    const DailyRead one = readOk({write("whole.csv", whole)});
    std::vector<QString> files;
    for (int d : {1, 3, 0, 2})  // neither in order nor its reverse
        files.push_back(write(QStringLiteral("day%1.csv").arg(d), perDay[d]));
    const DailyRead split = readOk(files);
    ASSERT_EQ(one.days.size(), 4u);
    ASSERT_EQ(split.days.size(), one.days.size());
    for (std::size_t i = 0; i < one.days.size(); ++i) {
        EXPECT_EQ(split.days[i].day, one.days[i].day);
        EXPECT_EQ(split.days[i].samples, one.days[i].samples);
        // Compared exactly, without a tolerance: splitting the recording must not change the value
        // even in its last bit.
        EXPECT_EQ(split.days[i].soilingRatio, one.days[i].soilingRatio);
    }
    EXPECT_EQ(split.rows.read, one.rows.read);
    EXPECT_EQ(split.rows.kept(), one.rows.kept());

    // The same file twice, and a day's file that overlaps the whole: every copy is dropped.
    const DailyRead twice =
        readOk({write("again.csv", whole), files.back(), write("w.csv", whole)});
    EXPECT_EQ(twice.rows.kept(), one.rows.kept());
    // The surplus over one whole recording is a second whole and the file of day 2; with N rows in
    // the whole and D in that day, N + D duplicates.
    EXPECT_EQ(skipped(twice, SkipReason::Duplicate), twice.rows.read - one.rows.read);
    EXPECT_EQ(twice.days[1].soilingRatio, one.days[1].soilingRatio);
}

TEST_F(SoilingReading, AClockSteppingBackALittleIsPutInOrderAndALotIsSkipped) {
    // Rows every minute 12:00..12:59; then the clock steps back 90 s (NTP): the next read says
    // 12:58:30, and reads go on every minute for half an hour; then it steps back an hour and
    // reads go on for 20 minutes.
    std::string text = header();
    for (int m = 0; m < 60; ++m)
        text += row(at(2026, 6, 1, 12, m), 800, 0.98);
    for (int k = 0; k < 30; ++k) {
        const int s = 58 * 60 + 30 + 60 * k;  // seconds after 12:00
        text += row(at(2026, 6, 1, 12 + s / 3600, s / 60 % 60, s % 60), 800, 0.98);
    }
    for (int m = 30; m < 50; ++m)
        text += row(at(2026, 6, 1, 12, m, 30), 800, 0.98);
    const QString path = write("steps.csv", text);
    const DailyRead r = readOk({path});
    EXPECT_EQ(r.rows.read, 60 + 30 + 20);
    EXPECT_EQ(skipped(r, SkipReason::ClockSteppedBack), 20);
    const std::string name = path.toStdString();
    // The step is measured from the row before, 12:59:00 to 12:58:30, hence 30 s and not the 90 s
    // by which the clock moved.
    EXPECT_TRUE(anyNote(r, name + ":62: the clock stepped back 30.0 s")) << r.notes.front();
    EXPECT_TRUE(anyNote(r, name + ":92: the clock stepped back 3420.0 s"));
    EXPECT_TRUE(anyNote(r, name + ":92: earlier than the rows already analysed"));
    ASSERT_EQ(r.days.size(), 1u);
    EXPECT_EQ(r.days[0].rows, 90);
}

TEST_F(SoilingReading, AChangeOfUtcOffsetIsNotedAndEachRowKeepsItsWrittenDate) {
    // Summer time ends: 02:59 at +02:00, then 02:00 at +01:00, the same night, and the rows
    // after it of the same date.
    std::string text = header();
    // This hour at +02:00 is 00:00 to 00:59 UTC and the next loop, at +01:00, is 01:00 to 01:59
    // UTC. In UTC the rows run on without a step or a repeat, so none may be skipped although the
    // written times occur twice.
    for (int m = 0; m < 60; ++m)
        text += row(at(2026, 10, 25, 2, m, 0, 2), 0, 1.0);
    for (int m = 0; m < 60; ++m)
        text += row(at(2026, 10, 25, 2, m, 0, 1), 0, 1.0);
    text += brightHours(2026, 10, 25, 11, 13, 0.97, 1);
    const QString path = write("dst.csv", text);
    const DailyRead r = readOk({path});
    EXPECT_EQ(r.rows.kept(), r.rows.read);
    EXPECT_TRUE(
        anyNote(r, path.toStdString() + ":62: the UTC offset changes from +02:00 to +01:00"));
    ASSERT_EQ(r.days.size(), 1u);
    EXPECT_EQ(r.days[0].day, daysFromCivil(2026, 10, 25));
}

TEST_F(SoilingReading, ACancelEndsTheReading) {
    synth::SynthPlan plan;
    plan.days = 20;
    const QString path = dir_.filePath("long.csv");
    ASSERT_FALSE(synth::writeSynthRecording(path, plan));
    // progress holds a pointer to this flag, so the flag must outlive the reading. The first
    // report sets it, and the reading has to notice it before reporting again, which keeps the
    // count at 1.
    std::atomic<bool> cancel{false};
    int reports = 0;
    ReadProgress progress;
    progress.cancel = &cancel;
    progress.report = [&](int64_t done, int64_t total) {
        ++reports;
        EXPECT_GT(done, 0);
        EXPECT_EQ(total, QFileInfo(path).size());
        cancel = true;
    };
    auto result = readDailyValues({path}, Settings{}, progress);
    ASSERT_TRUE(std::holds_alternative<ReadError>(result));
    EXPECT_EQ(std::get<ReadError>(result).fault, ReadFault::Cancelled);
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace nivo::soiling
