// `nivo-cli soiling` as a user runs it, on made-up recordings: the summary in each format, the
// cleaning interval with the plant's figures, messages naming the file and line, and the exit
// statuses: 0, 2 for usage and files that are no recordings (named), 3 when no day is valid.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "synth/synth_recording.h"
#include "tests/cli/cli_process.h"

namespace nivo::cli {
namespace {

// Each test starts the program through runCli and checks what it leaves in exit status, standard
// output or standard error. One 30-day recording is written before the first test and shared
// through a static path, so no test may change it; a test that needs other bytes puts its own file
// beside it in the same temporary folder. JSON output is parsed and compared by value, the rest as
// text.
class CliSoiling : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        month_ = dir_->filePath(QStringLiteral("month.csv")).toStdString();
        synth::SynthPlan plan;  // 2026-06-01, 30 days every 60 s, at 8.5° E, 0.3 % a day
        // Days count from 0: day 10 of a plan starting on 2026-06-01 is 2026-06-11, and day 20 is
        // 2026-06-21.
        plan.cleaningDays = {10, 20};
        ASSERT_FALSE(synth::writeSynthRecording(QString::fromStdString(month_), plan));
    }
    // Deleting the QTemporaryDir also removes the folder with every file the tests added.
    static void TearDownTestSuite() { delete dir_; }

    // Replaces a file of the same name. QFile closes when f goes out of scope, so the bytes are
    // written out before a caller starts the program. The checks are EXPECT because ASSERT can't
    // be used in a function that returns a value.
    static std::string file(const char* name, const QByteArray& bytes) {
        const QString path = dir_->filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path.toStdString();
    }

    static QTemporaryDir* dir_;
    static std::string month_;
};

QTemporaryDir* CliSoiling::dir_ = nullptr;
std::string CliSoiling::month_;

TEST_F(CliSoiling, JsonHoldsTheCleaningsRatesAndTheIntervalThatPays) {
    const test::CliEnd end =
        test::runCli({"soiling", month_, "--longitude", "8.5", "--daily-yield", "5000", "--price",
                      "0.10", "--cleaning-cost=500", "--format", "json"});
    ASSERT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err, "");
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(end.out)).object();
    ASSERT_EQ(root["days"].toArray().size(), 30);
    const QJsonArray cleanings = root["cleanings"].toArray();
    ASSERT_EQ(cleanings.size(), 2);
    EXPECT_EQ(cleanings[0]["date"].toString(), "2026-06-11");
    EXPECT_EQ(cleanings[1]["date"].toString(), "2026-06-21");
    for (const QJsonValue& i : root["intervals"].toArray()) {
        EXPECT_TRUE(i["fitted"].toBool());
        // Rates are negative because the ratio falls; each range must enclose the plan's -0.3 % a
        // day.
        EXPECT_LT(i["rate_low"].toDouble(), -0.3);
        EXPECT_GT(i["rate_high"].toDouble(), -0.3);
    }
    const QJsonObject summary = root["summary"].toObject();
    EXPECT_EQ(summary["cleanings"].toInt(), 2);
    // The figure agrees with sqrt(2 * cost / (yield * price * daily loss)): 2 * 500 / (5000 * 0.10
    // * 0.003) = 666.7, whose root is 25.8. A rate 0.01 off -0.3 moves it by less than half a day,
    // within the tolerance.
    EXPECT_NEAR(summary["cleaning_interval_days"].toDouble(), 25.8, 1.0);
    EXPECT_NEAR(summary["rate_percent_per_day"].toDouble(), -0.3, 0.01);
    EXPECT_EQ(root["noon"]["method"].toString(), "longitude");
    // One row a minute: 1440 a day for 30 days.
    EXPECT_EQ(root["rows"]["read"].toInt(), 43200);
}

TEST_F(CliSoiling, TableAndCsvSayTheSame) {
    const test::CliEnd table = test::runCli({"soiling", month_});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("Cleanings: 2, on 2026-06-11, 2026-06-21"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("Solar noon taken as the irradiance-weighted centre"),
              std::string::npos);
    EXPECT_NE(table.out.find("Cleaning interval: not given: give the plant's daily yield"),
              std::string::npos);
    const test::CliEnd csv = test::runCli({"soiling", month_, "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // Rows end in CR LF, so the text before the first line feed keeps its CR.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "date,soiling_ratio,insolation_Wh_m2,valid\r");
    // The header and 30 days, the last row ended by a line feed too.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 31);
    // Ten days at 0.3 % would leave about 0.97, so 0.99 shows the cleaning at work on its own
    // date. The leading line feed ties the match to the start of a row.
    EXPECT_NE(csv.out.find("\n2026-06-11,0.99"), std::string::npos) << csv.out;
}

TEST_F(CliSoiling, MessagesNameTheFileAndLine) {
    QFile whole(QString::fromStdString(month_));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    bytes.chop(40);  // the last row cut short, as by a crash
    const std::string cut = file("cut.csv", bytes);
    const test::CliEnd end = test::runCli({"soiling", cut, "--format", "json"});
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_NE(end.err.find("nivo-cli: " + cut + ":43201: the last row is cut short"),
              std::string::npos)
        << end.err;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(end.out)).object();
    EXPECT_EQ(root["rows"]["skipped"]["cut_short"].toInt(), 1);
}

TEST_F(CliSoiling, ExitStatusesSayWhatWentWrong) {
    const std::string notRecording = file("notes.csv", "site,station\nNorth,S-7\n");
    const std::string empty = file("empty.csv", "");
    const std::string missing = dir_->filePath(QStringLiteral("missing.csv")).toStdString();
    const std::string folder = dir_->path().toStdString();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of standard error
    };
    // One bad file fails the run even beside a good one, as the second case shows.
    const std::vector<Case> cases = {
        {{"soiling"}, 2, "soiling needs one or more recordings"},
        {{"soiling", month_, notRecording}, 2, notRecording + ":1: not a recording"},
        {{"soiling", empty}, 2, empty + ": is empty (0 bytes): not a recording"},
        {{"soiling", missing}, 2, missing + ": cannot be opened"},
        {{"soiling", folder}, 2, folder + ": is a folder, not a recording"},
        {{"soiling", month_, "--longitude", "east"}, 2, "--longitude must be degrees east"},
        {{"soiling", month_, "--price", "0"}, 2, "--price must be a price above 0"},
        {{"soiling", month_, "--format", "xml"}, 2, "--format must be table, json or csv"},
        {{"soiling", month_, "--jobs", "2"}, 2, "--jobs does not go with soiling"},
        {{"--tcp", "127.0.0.1", "soiling", month_}, 2, "soiling reads recordings, not a station"},
        {{"soiling", month_, "--min-irradiance", "2000"}, 3, "no valid day"},
    };
    for (const Case& c : cases) {
        const test::CliEnd end = test::runCli(c.args);
        EXPECT_EQ(end.status, c.status) << c.args.back();
        EXPECT_NE(end.err.find(c.err), std::string::npos) << c.args.back() << ": " << end.err;
    }
    // No valid day: the summary is still written.
    const test::CliEnd dark =
        test::runCli({"soiling", month_, "--min-irradiance", "2000", "--format", "json"});
    EXPECT_EQ(dark.status, 3);
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(dark.out)).object();
    // Days below the threshold stay in the list: 30 entries, of which the summary counts 0 as
    // valid.
    EXPECT_EQ(root["summary"]["valid_days"].toInt(), 0);
    EXPECT_EQ(root["days"].toArray().size(), 30);
}

}  // namespace
}  // namespace nivo::cli
