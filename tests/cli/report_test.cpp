// `nivo-cli report` against the simulated station: the files it writes (JSON read back with Qt's
// parser, the HTML page searched for the same figures), the checks on standard output, and the
// exit status of a clean station, an old one, one that never answers and one that isn't there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/commands/report_command.h"
#include "core/readings/measurement_decoding.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/cli/cli_process.h"
#include "tests/support/full_disk.h"

namespace nivo {
namespace {

using test::runCli;

// Registers 0..10 pinned: every read gives these words.
const std::vector<uint16_t> kWords{812, 790, 8123, 7890, 65436, 9726, 65533, 3, 2534, 2500, 12345};

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CliReportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::vector<std::string> args(uint16_t port, const std::vector<std::string>& more = {}) {
        std::vector<std::string> a{"--tcp",     "127.0.0.1:" + std::to_string(port),
                                   "--timeout", "1",
                                   "report",    "--reads",
                                   "3",         "--interval",
                                   "0.05",      "--out",
                                   base()};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    std::string base() const { return dir_.filePath(QStringLiteral("site7")).toStdString(); }
    QString json() const { return dir_.filePath(QStringLiteral("site7.json")); }
    QString html() const { return dir_.filePath(QStringLiteral("site7.html")); }

    QTemporaryDir dir_;
};

TEST_F(CliReportTest, WritesJsonAndHtmlThatHoldTheReadsAndExitsZero) {
    sim::Station station;
    for (uint16_t reg = 0; reg < kWords.size(); ++reg)
        station.setReg(reg, kWords[reg]);
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    const test::CliEnd end =
        runCli(args(port, {"--site", "North <field> & co", "--station", "S-7", "--technician",
                           "Ann", "--notes", "line one\nline two"}));
    EXPECT_EQ(end.status, 0) << end.out << end.err << " (a frozen block only warns)";
    EXPECT_NE(end.out.find("WARN  Values change during the run"), std::string::npos) << end.out;
    EXPECT_NE(end.out.find("PASS  Every read answered"), std::string::npos) << end.out;
    // Standard error is a pipe here: no progress line, only the messages.
    EXPECT_EQ(end.err.find("read 1 of"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find('\r'), std::string::npos) << end.err;

    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(contents(json()), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(root["schema"].toInt(), 1);
    EXPECT_EQ(root["site"].toString(), "North <field> & co");
    EXPECT_EQ(root["notes"].toString(), "line one\nline two");
    EXPECT_EQ(root["connection"]["port"].toInt(), port);
    EXPECT_EQ(root["commands"].toArray().size(), 0);
    const QJsonArray reads = root["reads"].toArray();
    ASSERT_EQ(reads.size(), 3);
    for (const QJsonValue& read : reads) {
        for (const MeasurementValue& v : kMeasurementValues) {
            const QJsonValue n =
                read["values"][QString::fromUtf8(v.column.data(), v.column.size())];
            ASSERT_TRUE(n.isDouble()) << v.column;
            EXPECT_DOUBLE_EQ(n.toDouble(), valueOf(v, kWords[v.reg])) << v.column;
        }
    }

    const std::string page = contents(html()).toStdString();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.find("<field>"), std::string::npos) << "the site is text, not markup";
    EXPECT_NE(page.find("North &lt;field&gt; &amp; co"), std::string::npos);
    // Each typed line set apart in its own direction.
    EXPECT_NE(page.find("<bdi>line one</bdi>\n<bdi>line two</bdi>"), std::string::npos);
    EXPECT_NE(page.find("Overall: WARN"), std::string::npos);
    EXPECT_NE(page.find("<svg"), std::string::npos) << "the chart, inline";
    EXPECT_EQ(page.find("src="), std::string::npos) << "self-contained";
    for (const MeasurementValue& v : kMeasurementValues)
        EXPECT_NE(page.find(valueText(v, kWords[v.reg])), std::string::npos) << v.column;
}

TEST_F(CliReportTest, ExitStatusFollowsTheChecksAndTheStation) {
    struct Case {
        std::string name;
        sim::StationConfig config;
        std::optional<sim::Fault> always;  // every answer spoilt so
        int status;
        bool filesWritten;
    };
    // Every answer from the wrong unit is refused at once, like silence but without its time-outs.
    const std::vector<Case> cases = {
        {"old firmware: a failed check", {.firmware = std::nullopt}, std::nullopt, 1, true},
        {"no believable answer at all", {}, sim::Fault::WrongUnit, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(json());
        QFile::remove(html());
        sim::Station station(c.config);
        if (c.always) station.injectFault(*c.always, -1);
        const uint16_t port = station.listenTcp();
        ASSERT_NE(port, 0);
        const test::CliEnd end = runCli(args(port));
        EXPECT_EQ(end.status, c.status) << end.out << end.err;
        EXPECT_EQ(QFile::exists(json()), c.filesWritten);
        EXPECT_EQ(QFile::exists(html()), c.filesWritten);
    }

    // Nobody listening: no connection, nothing written.
    uint16_t closed = 0;
    {
        sim::Station gone;
        closed = gone.listenTcp();
    }
    QFile::remove(json());
    const test::CliEnd end = runCli(args(closed));
    EXPECT_EQ(end.status, 3) << end.err;
    EXPECT_FALSE(QFile::exists(json()));
}

// A full disk loses no record: the run's checks are still printed, the status (4) says the files
// were not written, an older pair stays as it was and nothing half-written is left, also when
// the JSON fits and the HTML does not.
TEST_F(CliReportTest, AFullDiskKeepsTheOlderFilesAndExitsFour) {
    if (!test::FullDisk::kPossible) GTEST_SKIP() << "no disk a test may fill on this system";
    test::FullDisk disk;
    ASSERT_TRUE(disk.ready());
    sim::Station station;
    for (uint16_t reg = 0; reg < kWords.size(); ++reg)
        station.setReg(reg, kWords[reg]);
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    const std::vector<std::string> a{"--tcp",      where,  "report", "--reads",     "3",
                                     "--interval", "0.05", "--out",  disk.path("r")};

    struct Case {
        std::string name;
        size_t leave;  // bytes left free
        bool tmpfsOnly;
    };
    const test::CliEnd first = runCli(a);  // with room: an older pair, and the size of its JSON
    ASSERT_EQ(first.status, 0) << first.err;
    const size_t jsonSize = disk.contents("r.json").size();
    ASSERT_GT(jsonSize, 0U);
    const std::string json = disk.contents("r.json");
    const std::string html = disk.contents("r.html");
    const std::vector<Case> cases = {
        {"no room at all", 0, false},
        // Room for the JSON and a part of the HTML, as QSaveFile once filled 8192 of 8227 bytes.
        {"room for the JSON only", jsonSize + 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " on a " + disk.how());
        if (c.tmpfsOnly && !disk.mounted()) continue;
        disk.fill(c.leave);
        const test::CliEnd end = runCli(a);
        disk.makeRoom();
        EXPECT_EQ(end.status, 4) << end.out << end.err;
        EXPECT_NE(end.out.find("PASS  Every read answered"), std::string::npos) << end.out;
        EXPECT_NE(end.err.find("cannot write " + disk.path("r.")), std::string::npos) << end.err;
        EXPECT_NE(end.err.find("neither file was written"), std::string::npos) << end.err;
        EXPECT_EQ(end.err.find("wrote "), std::string::npos) << end.err;
        EXPECT_TRUE(disk.contents("r.json") == json) << "the older JSON stays";
        EXPECT_TRUE(disk.contents("r.html") == html) << "the older HTML stays";
        EXPECT_EQ(disk.names().size(), 2U) << "nothing half-written is left";
    }
}

// The HTML as a browser prints it: Debian's chromium, headless, to a PDF on A4 read back with
// poppler. nullopt (with the reason) where there is no chromium to print with.
struct Printed {
    std::string pageSize;  // poppler's "Page size:" line
    std::string text;      // every page's text
};
#if defined(_WIN32)
// Printing goes through Linux programs (chromium, poppler), which a Windows test does not run.
std::variant<Printed, std::string> printed(const QString& /*html*/) {
    return "no chromium to print with from a Windows test";
}
#else
std::variant<Printed, std::string> printed(const QString& html) {
    const std::string chromium = "/usr/bin/chromium";
    if (::access(chromium.c_str(), X_OK) != 0) return "no " + chromium + " to print with";
    QTemporaryDir profile;
    const std::string pdf = profile.filePath(QStringLiteral("printed.pdf")).toStdString();
    std::vector<std::string> args{"--headless",
                                  "--disable-gpu",
                                  "--no-pdf-header-footer",
                                  "--user-data-dir=" + profile.path().toStdString(),
                                  "--print-to-pdf=" + pdf,
                                  "file://" + html.toStdString()};
    // Its sandbox refuses to start as root.
    if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    const test::CliEnd print = test::runProgram(chromium, args);
    if (print.status != 0) return "chromium failed: " + print.err;
    const test::CliEnd info = test::runProgram("/usr/bin/pdfinfo", {pdf});
    const test::CliEnd text = test::runProgram("/usr/bin/pdftotext", {pdf, "-"});
    const size_t at = info.out.find("Page size:");
    return Printed{at == std::string::npos ? "" : info.out.substr(at, info.out.find('\n', at) - at),
                   text.out};
}
#endif

std::string withoutBlanks(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }),
            s.end());
    return s;
}

// A printed copy keeps every character typed: a 10 000-character word wraps inside the A4 page
// instead of running off its right edge. And a typed text's direction controls cannot turn the
// letters around: "A. Example \u202eDELIAF\u202c" never prints as "A. Example FAILED".
TEST_F(CliReportTest, ThePrintedPageKeepsEveryCharacterInItsTypedOrder) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    std::string site;
    while (site.size() < 10000)
        site += "0123456789";
    std::string notes;
    for (int i = 1; i <= 300; ++i)
        notes += "Note line " + std::to_string(i) + ": checked.\n";
    const test::CliEnd end =
        runCli(args(port, {"--site", site, "--technician", "A. Example \u202eDELIAF\u202c",
                           "--station", "\u202eS-7", "--notes", notes}));
    ASSERT_EQ(end.status, 0) << end.err;

    const auto print = printed(html());
    if (const auto* why = std::get_if<std::string>(&print)) GTEST_SKIP() << *why;
    const Printed& copy = std::get<Printed>(print);
    EXPECT_NE(copy.pageSize.find("(A4)"), std::string::npos) << copy.pageSize;
    const std::string all = withoutBlanks(copy.text);
    EXPECT_NE(all.find(site), std::string::npos) << "the site, cut off in print";
    EXPECT_NE(all.find("Noteline300:checked."), std::string::npos);
    EXPECT_NE(all.find("A.ExampleDELIAF"), std::string::npos) << copy.text.substr(0, 2000);
    EXPECT_EQ(all.find("FAILED"), std::string::npos) << "typed letters shown turned around";
    EXPECT_EQ(all.find("7-S"), std::string::npos);
}

TEST_F(CliReportTest, UsageErrorsSendNothing) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    const std::vector<std::vector<std::string>> bad = {
        {"--tcp", where, "report"},                                   // no --out
        {"--tcp", where, "report", "--out", base(), "--reads", "1"},  // one read shows no change
        {"--tcp", where, "report", "--out", base(), "--interval", "0"},
        {"--tcp", where, "report", "--out", base(), "--interval", "1e10"},  // beyond a day
        {"--tcp", where, "read", "--site", "x"},  // a report option elsewhere
        {"--tcp", where, "report", "--out", dir_.filePath("no/such/folder/r").toStdString()},
    };
    for (const auto& a : bad) {
        const test::CliEnd end = runCli(a);
        EXPECT_EQ(end.status, 2) << a.back() << ": " << end.err;
    }
    EXPECT_TRUE(station.requests().empty());
}

TEST(CliReportFiles, AnExtensionTypedWithOutNamesTheSameTwoFiles) {
    struct Case {
        std::string out;
        QString json;
        QString html;
    };
    const std::vector<Case> cases = {
        {"s7", "s7.json", "s7.html"},
        {"s7.json", "s7.json", "s7.html"},
        {"dir/s7.HTML", "dir/s7.json", "dir/s7.html"},
        {"s7.pdf", "s7.pdf.json", "s7.pdf.html"},
        {".json", ".json.json", ".json.html"},  // a name that is only the extension stays one
        {"s7.json.json", "s7.json.json", "s7.json.html"},
    };
    for (const Case& c : cases) {
        const cli::ReportFiles files = cli::reportFilesFor(c.out);
        EXPECT_EQ(files.json, c.json) << c.out;
        EXPECT_EQ(files.html, c.html) << c.out;
    }
}

}  // namespace
}  // namespace nivo
