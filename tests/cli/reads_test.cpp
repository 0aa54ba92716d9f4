// nivo-cli's reads against the simulated station: JSON and CSV that parse (JSON with Qt's parser,
// CSV with python3's csv module, neither of them ours) and agree with the station's registers,
// lines that reach a pipe while the program still runs, and a fleet of fifty stations with one
// silent among them.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/station.h"
#include "station/register_map.h"
#include "tests/cli/cli_process.h"

namespace nivo {
namespace {

using namespace std::chrono_literals;
using test::runCli;

constexpr int kFleetSize = 50;
constexpr int kSilentStation = 17;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

QJsonObject parseObject(const std::string& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(doc.isObject()) << line;
    return doc.object();
}

// The station keeps register 0 counting its answered reads, so each read's words are its own;
// the rest of the block is fixed here so the values can be checked exactly.
void fixBlock(sim::Station& s) {
    const std::map<uint16_t, uint16_t> regs = {{1, 850},  {2, 1234}, {3, 1200},  {4, 250},
                                               {5, 9750}, {6, 3},    {7, 65533}, {8, 2512},
                                               {9, 3099}, {10, 2450}};
    for (const auto& [reg, value] : regs)
        s.setReg(reg, value);
}

class CliReads : public ::testing::Test {
protected:
    void SetUp() override {
        sim::StationConfig cfg;
        cfg.sequenceMode = true;
        station_.setConfig(cfg);
        fixBlock(station_);
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
    }
    [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    sim::Station station_;
    uint16_t port_ = 0;
};

TEST_F(CliReads, JsonIsOneObjectPerReadWithThePanelsValues) {
    const test::CliEnd end =
        runCli({"--tcp", host(), "read", "--format", "json", "--count", "3", "--every", "0.1"});
    ASSERT_EQ(end.status, 0) << end.err;
    const auto objects = lines(end.out);
    ASSERT_EQ(objects.size(), 3U) << end.out;
    for (size_t i = 0; i < objects.size(); ++i) {
        const QJsonObject o = parseObject(objects[i]);
        EXPECT_TRUE(o["ok"].toBool());
        EXPECT_EQ(o["try"].toInt(), static_cast<int>(i + 1));
        EXPECT_FALSE(o.contains("host")) << "a single station's reads carry no host";
        const QJsonObject v = o["values"].toObject();
        EXPECT_DOUBLE_EQ(v["soiled_irradiance_W_m2"].toDouble(), 850);
        EXPECT_DOUBLE_EQ(v["clean_current_A"].toDouble(), 1.234);
        EXPECT_DOUBLE_EQ(v["soiling_loss_percent"].toDouble(), 2.5);
        EXPECT_DOUBLE_EQ(v["soiling_ratio"].toDouble(), 0.975);
        EXPECT_DOUBLE_EQ(v["soiled_norm"].toDouble(), -3);
        EXPECT_DOUBLE_EQ(v["pcb_temperature_C"].toDouble(), 30.99);
        EXPECT_DOUBLE_EQ(v["lto_voltage_V"].toDouble(), 2.45);
        const QJsonArray regs = o["registers"].toArray();
        ASSERT_EQ(regs.size(), station::kMeasBlockCount);
        EXPECT_EQ(regs[7].toInt(), 65533);
        // Register 0 counts the station's answers: each line is a read of its own.
        EXPECT_EQ(regs[0].toInt(), static_cast<int>(i + 1));
        EXPECT_TRUE(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).isValid());
    }
}

TEST_F(CliReads, CsvParsesWithTheRecordingsColumns) {
    if (!test::kLinuxTools) GTEST_SKIP() << test::kNoLinuxTools;
    const test::CliEnd end = runCli({"--tcp", host(), "read", "--format", "csv", "--count", "2"});
    ASSERT_EQ(end.status, 0) << end.err;
    const std::string path = ::testing::TempDir() + "cli_read.csv";
    std::ofstream(path, std::ios::binary) << end.out;
    // python3's csv module reads it; each row comes back as one JSON array per line.
    const std::string script =
        "import csv,json,sys\n"
        "for row in csv.reader(open(sys.argv[1], newline='')): print(json.dumps(row))\n";
    test::CliEnd parsed;
    {
        const std::string py = ::testing::TempDir() + "cli_csv.py";
        std::ofstream(py) << script;
        parsed = test::runProgram("/usr/bin/python3", {py, path});
    }
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    const auto rows = lines(parsed.out);
    ASSERT_EQ(rows.size(), 3U) << parsed.out;
    const QJsonArray header = QJsonDocument::fromJson(QByteArray::fromStdString(rows[0])).array();
    ASSERT_EQ(header.size(), 2 + 12 + station::kMeasBlockCount);
    EXPECT_EQ(header[0].toString(), "time");
    EXPECT_EQ(header[1].toString(), "try");
    EXPECT_EQ(header[6].toString(), "soiling_loss_percent");
    for (size_t r = 1; r < rows.size(); ++r) {
        const QJsonArray row = QJsonDocument::fromJson(QByteArray::fromStdString(rows[r])).array();
        ASSERT_EQ(row.size(), header.size()) << rows[r];
        EXPECT_EQ(row[1].toString().toInt(), static_cast<int>(r));
        EXPECT_EQ(row[6].toString(), "2.5");
        EXPECT_EQ(row[header.size() - 1].toString(), "2450");
    }
}

TEST_F(CliReads, EachReadReachesAPipeWhileTheProgramRuns) {
    // The next read is an hour away, so the first line can only be seen now if it was flushed
    // when its answer came in; a buffered line would wait for the exit.
    test::CliProcess cli({"--tcp", host(), "read", "--format", "json", "--every", "3600"});
    const std::string first = cli.nextOutputLine();
    EXPECT_EQ(parseObject(first)["try"].toInt(), 1) << first;
    // Where no Ctrl+C can be sent, the program is ended with the test.
    if (!test::kCanPressCtrlC) return;
    // Ctrl+C wakes the wait for the next read at once.
    cli.interrupt();
    const test::CliEnd end = cli.finish();
    EXPECT_EQ(end.status, 130) << end.err;
    EXPECT_EQ(lines(end.out).size(), 1U) << end.out;
    EXPECT_EQ(station_.requests().size(), 1U);
}

// Output that can't be written (here a full disk) ends the program with status 4 and the reason
// on standard error, after one read: reading on would load the station for nobody.
TEST_F(CliReads, LostOutputStopsTheReadsWithItsOwnStatus) {
    if (!test::kLinuxTools) GTEST_SKIP() << test::kNoLinuxTools;
    sim::Station second;
    const uint16_t secondPort = second.listenTcp();
    ASSERT_NE(secondPort, 0);
    struct Case {
        const char* name;
        std::string args;
    };
    const std::vector<Case> cases = {
        {"one read", "--tcp " + host() + " read --format csv"},
        {"reads until Ctrl+C", "--tcp " + host() + " read --format json --every 0.05"},
        {"a fleet, one station at a time",
         "--tcp " + host() + " --tcp 127.0.0.1:" + std::to_string(secondPort) + " read --jobs 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station_.clearRequests();
        second.clearRequests();
        const std::string shell =
            std::string("exec ") + NIVO_CLI_PROGRAM + " " + c.args + " >/dev/full";
        const test::CliEnd end = test::runProgram("/bin/sh", {"-c", shell});
        EXPECT_EQ(end.status, 4) << end.err;
        EXPECT_NE(end.err.find("nivo-cli: cannot write to standard output: No space left on "
                               "device"),
                  std::string::npos)
            << end.err;
        EXPECT_LE(station_.requests().size() + second.requests().size(), 1U)
            << "read on with nowhere to write";
    }
}

TEST(CliFleet, FiftyStationsGiveFiftyLinesAndTheSilentOneFailsAlone) {
    std::vector<std::unique_ptr<sim::Station>> stations;
    std::vector<std::string> args;
    std::set<std::string> hosts;
    std::string silentHost;
    for (int i = 0; i < kFleetSize; ++i) {
        stations.push_back(std::make_unique<sim::Station>());
        const uint16_t port = stations.back()->listenTcp();
        ASSERT_NE(port, 0);
        const std::string host = "127.0.0.1:" + std::to_string(port);
        hosts.insert(host);
        args.insert(args.end(), {"--tcp", host});
        if (i == kSilentStation) {
            stations.back()->injectFault(sim::Fault::Silent, -1);
            silentHost = host;
        }
    }
    args.insert(args.end(), {"--timeout", "1", "read", "--jobs", "16", "--format", "json"});
    const test::CliEnd end = runCli(args);
    EXPECT_EQ(end.status, 3) << "one station gave no answer";
    EXPECT_NE(end.err.find("1 of 50 stations failed"), std::string::npos) << end.err;
    const auto objects = lines(end.out);
    ASSERT_EQ(objects.size(), static_cast<size_t>(kFleetSize)) << end.out;
    std::set<std::string> seen;
    for (const std::string& line : objects) {
        const QJsonObject o = parseObject(line);
        const std::string host = o["host"].toString().toStdString();
        seen.insert(host);
        if (host == silentHost) {
            EXPECT_FALSE(o["ok"].toBool());
            EXPECT_EQ(o["status"].toInt(), 3);
            EXPECT_TRUE(o["error"].toString().startsWith("TimeoutError")) << line;
        } else {
            EXPECT_TRUE(o["ok"].toBool()) << line;
            EXPECT_EQ(o["registers"].toArray().size(), station::kMeasBlockCount);
        }
    }
    EXPECT_EQ(seen, hosts) << "one line per station";
    for (int i = 0; i < kFleetSize; ++i) {
        if (i == kSilentStation) continue;
        EXPECT_EQ(stations[i]->requests().size(), 1U) << "each station read once";
    }
}

TEST(CliFleet, HostsFileAndTableLinesTaggedWithTheirHostAStationNotReachedIncluded) {
    sim::Station a;
    sim::Station b;
    sim::Station gone;
    const uint16_t pa = a.listenTcp();
    const uint16_t pb = b.listenTcp();
    const uint16_t pGone = gone.listenTcp();
    gone.stopTcp();  // nobody listens there now: the connection is refused
    const std::string path = ::testing::TempDir() + "cli_hosts.txt";
    std::ofstream(path) << "# three stations\n127.0.0.1:" << pa << "\n\n  127.0.0.1:" << pb
                        << "  \n127.0.0.1:" << pGone << "\n";
    const test::CliEnd end = runCli({"--hosts", path, "fw"});
    EXPECT_EQ(end.status, 3) << end.err;
    const auto got = lines(end.out);
    ASSERT_EQ(got.size(), 3U) << end.out;
    const std::string goneHost = "127.0.0.1:" + std::to_string(pGone);
    const std::set<std::string> expected = {
        "127.0.0.1:" + std::to_string(pa) + "  Current firmware version: 40",
        "127.0.0.1:" + std::to_string(pb) + "  Current firmware version: 40",
        goneHost + "  error: Could not connect to " + goneHost + ". (connection refused by " +
            goneHost + ")"};
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
}

// More jobs than the open-file limit leaves room for: the soft limit is raised to the hard one,
// and where the hard one is too low the jobs are bounded and that is said once; no station fails
// for want of a descriptor.
TEST(CliFleet, JobsBeyondTheOpenFileLimitReadEveryStation) {
    if (!test::kLinuxTools) GTEST_SKIP() << test::kNoLinuxTools;
    constexpr int kStations = 30;
    constexpr int kLowLimit = 20;
    // Slow answers, so that every job's connection is open at the same time.
    constexpr std::chrono::milliseconds kAnswerDelay{200};
    std::vector<std::unique_ptr<sim::Station>> stations;
    std::string hosts;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(std::make_unique<sim::Station>());
        stations.back()->setReplyDelay(kAnswerDelay);
        const uint16_t port = stations.back()->listenTcp();
        ASSERT_NE(port, 0);
        hosts += " --tcp 127.0.0.1:" + std::to_string(port);
    }
    struct Case {
        const char* name;
        std::string limit;  // the shell's ulimit before nivo-cli starts
        bool lowered;
    };
    const std::vector<Case> cases = {
        {"soft limit only", "ulimit -Sn " + std::to_string(kLowLimit), false},
        {"hard limit", "ulimit -n " + std::to_string(kLowLimit), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shell = c.limit + " && exec " + NIVO_CLI_PROGRAM + hosts +
                                  " read --jobs " + std::to_string(kStations) + " --format json";
        const test::CliEnd end = test::runProgram("/bin/sh", {"-c", shell});
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(end.err.find("Too many open files"), std::string::npos) << end.err;
        const auto objects = lines(end.out);
        EXPECT_EQ(objects.size(), static_cast<size_t>(kStations));
        for (const std::string& line : objects)
            EXPECT_TRUE(parseObject(line)["ok"].toBool()) << line;
        const std::string note =
            "stations at a time, not 30: the open-file limit of " + std::to_string(kLowLimit);
        const size_t at = end.err.find(note);
        EXPECT_EQ(at != std::string::npos, c.lowered) << end.err;
        if (at != std::string::npos) {
            EXPECT_EQ(end.err.find(note, at + 1), std::string::npos) << "said once";
        }
    }
}

// Nothing to do is refused, never reported as a success: a hosts file of comments only, an empty
// one, and a folder given as the file.
TEST(CliFleet, AHostsFileThatNamesNoStationIsRefused) {
    const std::string comments = ::testing::TempDir() + "cli_hosts_comments.txt";
    std::ofstream(comments) << "# the fleet moved\n\n   # nothing here\n";
    const std::string empty = ::testing::TempDir() + "cli_hosts_empty.txt";
    std::ofstream(empty).close();
    const std::string folder = ::testing::TempDir();
    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {comments, comments + ": names no station (only blank and comment lines)"},
        {empty, empty + ": names no station"},
        {folder, "cannot read hosts file " + folder + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const test::CliEnd end = runCli({"--hosts", c.path, "read"});
        EXPECT_EQ(end.status, 2) << end.err;
        EXPECT_NE(end.err.find(c.message), std::string::npos) << end.err;
        EXPECT_TRUE(end.out.empty()) << end.out;
    }
}

}  // namespace
}  // namespace nivo
