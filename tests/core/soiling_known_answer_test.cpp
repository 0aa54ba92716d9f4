// The soiling summary of a made-up month with a known answer: a site soiling at 0.3 % a day,
// cleaned before the 11th and the 21st, clouds over a tenth of the reads, noise on every value.
// The analysis finds the cleaning days, each interval's rate holds the true one within its
// confidence interval, and the summary and the cleaning interval follow; the JSON and the daily
// CSV carry them.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <sstream>

#include "core/soiling/analysis.h"
#include "core/soiling/civil_day.h"
#include "core/soiling/method/solar_noon.h"
#include "core/soiling/output/daily_csv.h"
#include "core/soiling/output/soiling_json.h"
#include "synth/synth_recording.h"

namespace nivo::soiling {
namespace {

// In percent, while the ratios and interval slopes are fractions: 0.3 here is a slope of -0.003 a
// day there. Soiling lowers the ratio, so the checks compare against the negated rate.
constexpr double kRatePercent = 0.3;

// The one source of truth for the file and the expected values. Cleaning days count from zero, so
// 10 and 20 are 11 and 21 June. The default seed matters: expectations are computed from a new
// monthPlan(), which has to match the plan that wrote the file.
synth::SynthPlan monthPlan(uint64_t seed = 7) {
    synth::SynthPlan plan;  // 2026-06-01, 30 days every 60 s, at 8.5° E, 47° N, +02:00
    plan.soilingPercentPerDay = kRatePercent;
    plan.cleaningDays = {10, 20};
    plan.cloudShare = 0.1;
    plan.seed = seed;
    return plan;
}

// The month is written once for the whole suite and then only read; every test runs its own
// analysis on it with the settings it needs.
class KnownAnswer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        path_ = dir_->filePath("month.csv");
        // The writer's result converts to true on failure, hence the negative check here and in
        // the seed test.
        ASSERT_FALSE(synth::writeSynthRecording(path_, monthPlan()));
    }
    // Deleting the QTemporaryDir also removes the recording from the disk.
    static void TearDownTestSuite() { delete dir_; }

    // ASSERT macros return void and cannot be used in a function with a result, so a read error is
    // added as a failure and an empty Analysis goes back to the caller.
    static Analysis analysed(Settings settings) {
        auto result = analyseRecordings({path_}, settings, {});
        if (auto* e = std::get_if<ReadError>(&result)) {
            ADD_FAILURE() << e->text();
            return {};
        }
        return std::get<Analysis>(std::move(result));
    }

    static Settings withLongitude() {
        Settings s;
        s.daily.longitude = monthPlan().site.longitude;
        return s;
    }

    // Shared by the runs with and without a longitude, since both ways of finding noon must lead
    // to the same answer. The size checks are ASSERTs because the indexing after them relies on
    // the counts.
    static void expectTheKnownAnswer(const Analysis& a) {
        const int32_t first = monthPlan().firstDay;
        ASSERT_EQ(a.read.days.size(), 30u);
        EXPECT_EQ(a.summary.validDays, 30);
        ASSERT_EQ(a.cleanings.cleanings.size(), 2u);
        EXPECT_EQ(dateText(a.cleanings.cleanings[0].day), "2026-06-11");
        EXPECT_EQ(dateText(a.cleanings.cleanings[1].day), "2026-06-21");
        // Ten days of soiling undone: a rise of about 0.03.
        for (const Cleaning& c : a.cleanings.cleanings)
            EXPECT_NEAR(c.rise, 10 * kRatePercent / 100, 0.003);
        ASSERT_EQ(a.intervals.size(), 3u);
        // The end day is inclusive: an interval from first + 10 ends on first + 19, the day before
        // the next cleaning, and so holds ten days.
        const int32_t starts[] = {first, first + 10, first + 20};
        for (std::size_t i = 0; i < 3; ++i) {
            const SoilingInterval& in = a.intervals[i];
            EXPECT_EQ(in.start, starts[i]);
            EXPECT_EQ(in.end, starts[i] + 9);
            EXPECT_TRUE(in.fitted);
            // The slope limits are fractions a day and are scaled to percent: a low limit of
            // -0.0031 becomes -0.31, which lies below -0.3 as required.
            EXPECT_LT(in.slopeLow * 100, -kRatePercent) << "interval " << i;
            EXPECT_GT(in.slopeHigh * 100, -kRatePercent) << "interval " << i;
        }
        // The summary's rate and its limits are already in percent, so unlike the interval slopes
        // they are not scaled.
        ASSERT_TRUE(a.summary.ratePercentPerDay);
        EXPECT_LT(*a.summary.rateLow, -kRatePercent);
        EXPECT_GT(*a.summary.rateHigh, -kRatePercent);
        EXPECT_EQ(a.summary.cleanings, 2);

        // The period's ratio: the planned ratio at each day's noon, weighted by the days'
        // insolation.
        double weight = 0;
        double weighted = 0;
        for (const DayValue& d : a.read.days) {
            weight += d.insolationWhM2;
            weighted +=
                d.insolationWhM2 *
                synth::plannedRatio(monthPlan(), solarNoonUtcMs(d.day, monthPlan().site.longitude));
        }
        ASSERT_TRUE(a.summary.soilingRatio);
        EXPECT_NEAR(*a.summary.soilingRatio, weighted / weight, 0.001);
        // The same tolerance as for the ratio, in percent: 0.001 of the ratio is 0.1 points of
        // loss.
        EXPECT_NEAR(*a.summary.lossPercent, (1 - weighted / weight) * 100, 0.1);
    }

    // Static because SetUpTestSuite runs before any test object exists.
    static QTemporaryDir* dir_;
    static QString path_;
};

QTemporaryDir* KnownAnswer::dir_ = nullptr;
QString KnownAnswer::path_;

TEST_F(KnownAnswer, WithTheLongitude) {
    const Analysis a = analysed(withLongitude());
    expectTheKnownAnswer(a);
    // Every row of the file is used; the days say why samples were not kept.
    EXPECT_EQ(a.read.rows.read, 30 * 1440);
    EXPECT_EQ(a.read.rows.kept(), a.read.rows.read);
    int64_t unstable = 0;
    for (const DayValue& d : a.read.days) {
        // One row every 60 s makes 24 * 60 = 1440 rows a day.
        EXPECT_EQ(d.rows, 1440);
        // Each row ends in exactly one of these four counts, so a sample dropped without a reason,
        // or counted under two, breaks the sum.
        EXPECT_EQ(d.samples + d.dark + d.outsideWindow + d.unstable, d.rows);
        EXPECT_GT(d.outsideWindow, 0);
        unstable += d.unstable;
        ASSERT_TRUE(d.currentRatio);
        EXPECT_NEAR(*d.currentRatio, *d.soilingRatio, 0.003);
    }
    // Asked of the month as a whole, because a single day need not have an unstable sample.
    EXPECT_GT(unstable, 0);  // the clouds' edges
}

// Default settings carry no longitude, so noon has to come from the light in the recording itself.
TEST_F(KnownAnswer, WithoutTheLongitudeNoonIsTheCentreOfTheLight) {
    const Analysis a = analysed(Settings{});
    expectTheKnownAnswer(a);
    // The centre of a clear day's light is its solar noon; clouds move it by minutes.
    for (const DayValue& d : a.read.days) {
        ASSERT_TRUE(d.solarNoonUtcMs);
        // The difference is taken in whole milliseconds and then turned into minutes; up to a
        // quarter of an hour either way is accepted.
        EXPECT_NEAR(static_cast<double>(*d.solarNoonUtcMs -
                                        solarNoonUtcMs(d.day, monthPlan().site.longitude)) /
                        60000.0,
                    0.0, 15.0);
    }
}

TEST_F(KnownAnswer, TheCleaningIntervalThatPays) {
    Settings settings = withLongitude();
    const Analysis without = analysed(settings);
    EXPECT_FALSE(without.summary.cleaningInterval);
    EXPECT_EQ(without.summary.noCleaningInterval, NoCleaningInterval::NoPlantFigures);

    // Energy a day in kWh, price of a kWh and cost of one cleaning.
    settings.plant = {5000.0, 0.10, 500.0};
    const Analysis a = analysed(settings);
    ASSERT_TRUE(a.summary.cleaningInterval);
    // The summary gives a negative percentage; the formula needs a positive fraction, so -0.3
    // becomes 0.003.
    const double r = -*a.summary.ratePercentPerDay / 100;
    // Using the measured rate, this checks the formula itself, hence the tight tolerance. The
    // looser check after it uses the true rate: 1000 / (0.003 * 500) is about 666.7, whose root is
    // 25.8 days, and half a day is left for the error of the measured rate.
    EXPECT_NEAR(a.summary.cleaningInterval->days, std::sqrt(2 * 500.0 / (r * 5000 * 0.10)), 1e-9);
    // At the true rate it would be 25.8 days.
    EXPECT_NEAR(a.summary.cleaningInterval->days, std::sqrt(2 * 500.0 / (0.003 * 5000 * 0.10)),
                0.5);
}

TEST_F(KnownAnswer, TheJsonCarriesItAll) {
    Settings settings = withLongitude();
    settings.plant = {5000.0, 0.10, 500.0};
    const Analysis a = analysed(settings);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(soilingJson(a), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Kept const so that operator[] only reads: on a mutable QJsonObject it would insert a missing
    // key.
    const QJsonObject root = doc.object();
    const QJsonArray days = root["days"].toArray();
    ASSERT_EQ(days.size(), 30);
    for (const char* key :
         {"date", "soiling_ratio", "insolation_Wh_m2", "samples", "valid", "current_ratio"}) {
        EXPECT_TRUE(days[0].toObject().contains(key)) << key;
    }
    EXPECT_EQ(days[0]["date"].toString(), "2026-06-01");
    // Numbers as numbers, never as text.
    for (const char* key : {"soiling_ratio", "insolation_Wh_m2", "samples", "current_ratio"})
        EXPECT_TRUE(days[0][key].isDouble()) << key;
    EXPECT_TRUE(days[0]["valid"].isBool());
    // The tolerance leaves room for the digits lost when the number is written as text.
    EXPECT_NEAR(days[0]["soiling_ratio"].toDouble(), *a.read.days[0].soilingRatio, 1e-6);
    EXPECT_EQ(days[0]["samples"].toInt(), a.read.days[0].samples);
    // The first eleven characters are the date and the "T"; the time of day is left open.
    EXPECT_EQ(days[0]["solar_noon"].toString().left(11), "2026-06-01T");

    const QJsonArray cleanings = root["cleanings"].toArray();
    ASSERT_EQ(cleanings.size(), 2);
    EXPECT_EQ(cleanings[0]["date"].toString(), "2026-06-11");
    EXPECT_TRUE(cleanings[0]["rise"].isDouble());

    const QJsonArray intervals = root["intervals"].toArray();
    ASSERT_EQ(intervals.size(), 3);
    for (const char* key : {"start", "end", "valid_days", "rate_percent_per_day", "rate_low",
                            "rate_high", "fitted"}) {
        EXPECT_TRUE(intervals[0].toObject().contains(key)) << key;
    }
    for (const char* key : {"valid_days", "rate_percent_per_day", "rate_low", "rate_high"})
        EXPECT_TRUE(intervals[1][key].isDouble()) << key;
    EXPECT_EQ(intervals[1]["start"].toString(), "2026-06-11");
    EXPECT_EQ(intervals[1]["valid_days"].toInt(), 10);
    EXPECT_TRUE(intervals[1]["fitted"].toBool());
    // Accepts a fitted rate from -0.32 to -0.28 percent a day.
    EXPECT_NEAR(intervals[1]["rate_percent_per_day"].toDouble(), -kRatePercent, 0.02);

    const QJsonObject summary = root["summary"].toObject();
    for (const char* key : {"soiling_ratio", "soiling_loss_percent", "rate_percent_per_day",
                            "cleanings", "cleaning_interval_days"}) {
        EXPECT_TRUE(summary[key].isDouble()) << key;
    }
    EXPECT_EQ(summary["cleanings"].toInt(), 2);
    // The interval and the note exclude each other. isNull() is false for a key that is absent, so
    // the note must be written as an explicit null.
    EXPECT_TRUE(summary["cleaning_interval_note"].isNull());

    const QJsonObject rows = root["rows"].toObject();
    EXPECT_TRUE(rows["read"].isDouble());
    EXPECT_TRUE(rows["kept"].isDouble());
    EXPECT_EQ(rows["read"].toInteger(), 30 * 1440);
    EXPECT_EQ(rows["kept"].toInteger(), 30 * 1440);
    const QJsonObject skipped = rows["skipped"].toObject();
    // Every skip reason is listed even when its count is zero, as it is for all rows of this file,
    // so readers can rely on the keys being there.
    EXPECT_EQ(skipped.size(), static_cast<qsizetype>(kSkipReasonCount));
    EXPECT_EQ(skipped["cut_short"].toInteger(), 0);
    EXPECT_EQ(root["noon"]["method"].toString(), "longitude");
}

// The reverse of the case above: without plant figures the number is null and the note holds the
// reason, word for word as noCleaningIntervalText gives it.
TEST_F(KnownAnswer, TheJsonSaysNullWhereAFigureIsNotGiven) {
    const Analysis a = analysed(Settings{});
    const QJsonObject root = QJsonDocument::fromJson(soilingJson(a)).object();
    const QJsonObject summary = root["summary"].toObject();
    EXPECT_TRUE(summary["cleaning_interval_days"].isNull());
    EXPECT_EQ(summary["cleaning_interval_note"].toString().toStdString(),
              noCleaningIntervalText(NoCleaningInterval::NoPlantFigures));
    EXPECT_EQ(root["noon"]["method"].toString(), "centre");
    EXPECT_TRUE(root["noon"]["longitude"].isNull());
}

TEST_F(KnownAnswer, TheDailyCsvIsWhatSoilingSrrTakes) {
    const Analysis a = analysed(withLongitude());
    // getline cuts at the line feed and keeps the carriage return, which is how the checks see
    // that lines end in CR LF.
    std::istringstream csv(dailyCsv(a));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "date,soiling_ratio,insolation_Wh_m2,valid\r");
    int lines = 0;
    while (std::getline(csv, line)) {
        ASSERT_EQ(line.back(), '\r');
        // The line count doubles as the index of the day, so the rows must come in the order of
        // the analysed days.
        const DayValue& d = a.read.days[static_cast<std::size_t>(lines)];
        // A date takes ten characters and the comma one, so the ratio starts at position 11.
        // std::stod then stops by itself at the next comma.
        EXPECT_EQ(line.substr(0, 11), dateText(d.day) + ",");
        EXPECT_NEAR(std::stod(line.substr(11)), *d.soilingRatio, 1e-6);
        EXPECT_EQ(line.substr(line.rfind(',') + 1), "true\r");
        ++lines;
    }
    // Without this count a file holding just the header would pass, as the loop would never run.
    EXPECT_EQ(lines, 30);
}

TEST(SynthRecording, TheSameSeedGivesTheSameFile) {
    QTemporaryDir dir;
    // Writes a recording for the seed and returns the hash of its bytes. The checks inside are
    // EXPECTs because the lambda returns a value.
    const auto digest = [&](uint64_t seed) {
        synth::SynthPlan plan = monthPlan(seed);
        // Two days are enough to compare and keep the files small.
        plan.days = 2;
        const QString path = dir.filePath(QStringLiteral("s%1.csv").arg(seed));
        EXPECT_FALSE(synth::writeSynthRecording(path, plan));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    // Both calls write the file anew, so this compares two separate runs of the generator. The
    // check after it makes sure the seed has an effect at all.
    EXPECT_EQ(digest(3), digest(3));
    EXPECT_NE(digest(3), digest(4));
}

}  // namespace
}  // namespace nivo::soiling
