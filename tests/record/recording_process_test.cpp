// Recording in a separate program: killed mid-recording (SIGKILL, or TerminateProcess on
// Windows), it leaves a file that parses and holds every read it had shown; run in a locale
// with a decimal comma, it writes the same numbers with a point.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "core/readings/measurement_decoding.h"
#include "sim/station.h"
#include "tests/record/record_support.h"
#include "tests/support/probe_process.h"

namespace nivo {
namespace {

constexpr int kShownBeforeKill = 40;
constexpr int kReadsInLocale = 15;
constexpr int kStepMs = 10000;  // a guard for each step of a probe, never a time it must keep

struct ProbeRun {
    std::vector<std::string> shown;  // the clean values, in the order the panel showed them
    std::string output;
};

// The "shown" lines of the probe's output.
std::vector<std::string> shownValues(const std::string& output) {
    std::vector<std::string> shown;
    std::size_t at = 0;
    const std::string tag = "shown ";
    while ((at = output.find(tag, at)) != std::string::npos) {
        const std::size_t end = output.find('\n', at);
        if (end == std::string::npos) break;  // cut off by the kill
        std::string value = output.substr(at + tag.size(), end - at - tag.size());
        // A Windows program's text mode ends its lines with CR LF.
        if (!value.empty() && value.back() == '\r') value.pop_back();
        shown.push_back(std::move(value));
        at = end;
    }
    return shown;
}

std::vector<std::string> cleanValuesParsed(const std::string& parsed) {
    std::vector<std::string> values;
    std::size_t at = 0;
    while ((at = parsed.find("clean ", at)) != std::string::npos) {
        const std::size_t end = parsed.find('\n', at);
        // pandas reads the whole numbers of register 0 as integers
        values.push_back(parsed.substr(at + 6, end - at - 6));
        at = end;
    }
    return values;
}

class RecordingProcessTest : public ::testing::Test {
protected:
    RecordingProcessTest() : station_(sim::StationConfig{.sequenceMode = true}) {}
    void SetUp() override {
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
        csv_ = dir_.filePath(QStringLiteral("readings.csv"));
    }
    QStringList args() const { return {QString::number(port_), csv_}; }

    QTemporaryDir dir_;
    sim::Station station_;
    uint16_t port_ = 0;
    QString csv_;
};

TEST_F(RecordingProcessTest, KilledMidRecordingTheFileParsesAndHoldsEveryShownRead) {
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(NIVO_RECORD_PROBE), args());
    ASSERT_TRUE(probe.waitForStarted());
    std::string output;
    while (shownValues(output).size() < std::size_t(kShownBeforeKill)) {
        ASSERT_TRUE(probe.waitForReadyRead(kStepMs))
            << output << probe.readAllStandardError().toStdString();
        output += probe.readAllStandardOutput().toStdString();
    }
    // SIGKILL on POSIX, TerminateProcess on Windows: no chance to finish a row or close the file.
    probe.kill();
    ASSERT_TRUE(probe.waitForFinished(kStepMs));
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
    output += probe.readAllStandardOutput().toStdString();
    const std::vector<std::string> shown = shownValues(output);

    // Every row whole: the same number of cells in each, the last line ended.
    const auto rows = test::csvRows(csv_.toStdString());
    for (const auto& row : rows)
        ASSERT_EQ(row.size(), std::size_t(test::kCells));
    std::string parsed;
    std::vector<std::string> recorded;
    if (test::kPythonAtHand) {
        parsed = test::runPython(test::kParseBothWays, csv_);
        recorded = cleanValuesParsed(parsed);
    } else {
        for (const auto& row : rows)
            recorded.push_back(row[test::kFirstValueCell]);
    }
    ASSERT_GE(recorded.size(), shown.size()) << parsed;
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(recorded[i], shown[i]) << "read " << i;
}

TEST_F(RecordingProcessTest, ADecimalCommaLocaleChangesNothingInTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the locale is made with glibc's localedef; Windows takes it from the user's "
                    "regional settings, which a test does not change";
#endif
    // A real de_DE locale built from the locale sources for the probe alone.
    const QString locales = dir_.filePath(QStringLiteral("locales"));
    ASSERT_TRUE(QDir().mkpath(locales));
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), locales + QStringLiteral("/de_DE.UTF-8")});
    ASSERT_TRUE(localedef.waitForFinished(60000));
    ASSERT_EQ(localedef.exitCode(), 0) << localedef.readAll().toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_NUMERIC"));
    env.insert(QStringLiteral("LOCPATH"), locales);
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    QStringList withReads = args();
    withReads << QString::number(kReadsInLocale);
    const std::string output =
        test::runProbeToCleanExit(QStringLiteral(NIVO_RECORD_PROBE), withReads, env);
    ASSERT_NE(output.find("decimal ,"), std::string::npos) << "the locale did not take: " << output;

    // Every value cell is what the panel's texts are in any locale, decoded here from the row's
    // own words; the numbers parse as numbers.
    const auto rows = test::csvRows(csv_.toStdString());
    ASSERT_EQ(rows.size(), std::size_t(kReadsInLocale));
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), std::size_t(test::kCells));
        std::array<uint16_t, 11> words{};
        for (std::size_t w = 0; w < words.size(); ++w)
            words[w] = static_cast<uint16_t>(std::stoi(row[test::kFirstWordCell + w]));
        const ValueTexts t = decodeMeasurement(words);
        for (std::size_t v = 0; v < kValueCount; ++v)
            EXPECT_EQ(row[test::kFirstValueCell + v], t.texts[v]);
        EXPECT_NE(row[test::kFirstValueCell + 2].find('.'), std::string::npos) << "current";
    }
    const std::string parsed = test::runPython(test::kParseBothWays, csv_);
    EXPECT_NE(parsed.find("rows " + std::to_string(kReadsInLocale)), std::string::npos) << parsed;
}

}  // namespace
}  // namespace nivo
