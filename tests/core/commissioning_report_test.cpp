// The commissioning report's core against the simulated station: a check run through the
// window's reader on a test clock, the report built from it, its checks, and its JSON and HTML.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/cancel_signal.h"
#include "core/commands/command_result.h"
#include "core/commands/manual_norm_worker.h"
#include "core/commands/modbus_worker.h"
#include "core/input/manual_norm_input.h"
#include "core/link/device_link.h"
#include "core/link/link_settings.h"
#include "core/link/register_reads.h"
#include "core/log.h"
#include "core/readings/measurement_decoding.h"
#include "core/report/check_run.h"
#include "core/report/checks.h"
#include "core/report/irradiance_chart.h"
#include "core/report/report_builder.h"
#include "core/report/report_html.h"
#include "core/report/report_json.h"
#include "core/report/report_texts.h"
#include "core/report/value_summary.h"
#include "core/traffic/command_history.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_capture.h"
#include "core/traffic/traffic_origin.h"
#include "sim/station.h"
#include "station/register_map.h"

namespace nivo::report {
namespace {

// With the three retries below, a request that is never answered goes out 1 + 3 = 4 times, and
// each try can cost this much real time, since clock_ has no part in the link's time-outs.
constexpr Seconds kTimeout{0.2};
constexpr int kRetries = 3;

class NullLog final : public Log {
public:
    void write(const QString&) override {}
};

// Time that moves only when the run waits, by as much as it asks: ten reads a second apart take
// no real time. Each wait that moves it can also move the station on, as real time would.
class StepClock final : public Clock {
public:
    // Gives the same moment until sleepFor moves it, so the time a read really takes never shows
    // in a run's own times.
    [[nodiscard]] Seconds now() const override { return now_; }
    void sleepFor(Seconds d) const override {
        // A wait of zero or less neither moves the time nor calls onSleep, so a hook that changes
        // the station fires only when test time really passes.
        if (d <= Seconds::zero()) return;
        // The time moves first, so a hook that asks for now() sees the moment the wait ends.
        now_ += d;
        if (onSleep) onSleep();
    }
    // Empty until a test sets it, and then kept for every later run on the same clock; a hook that
    // captures locals by reference must be replaced before they go out of scope and the clock
    // waits again.
    std::function<void()> onSleep;

private:
    // Mutable because sleepFor is const. The start is not zero, so a report that took the clock's
    // reading for the time since its start would show 100 s at the first read.
    mutable Seconds now_{100.0};
};

// Registers 0..10 pinned to plausible words: 900 and 855 W/m², 25.00 and 28.00 °C, ratio 0.95.
const std::vector<uint16_t> kPinnedWords{900, 855, 135, 128, 500, 9500, 2, 65533, 2500, 2800, 2450};

// Ties one simulated station to the link, traffic capture and history that a run needs. A test
// prepares the station, may set the clock's hook, then calls run() and looks at the report, at
// record_ or at the station itself.
class ReportTest : public ::testing::Test {
protected:
    // A fatal assertion inside connect() at this point keeps the test body from running at all.
    void SetUp() override { connect(); }

    // Puts a new station behind the same link_. Tests call it again for another configuration or
    // for fresh registers; the buffer, the history, the clock with its hook, and temperature_
    // carry over from before.
    void connect(sim::StationConfig config = {}) {
        station_ = std::make_unique<sim::Station>(config);
        const uint16_t port = station_->listenTcp();
        ASSERT_NE(port, 0);
        const modbus::TcpSettings settings = linkTcpSettings("127.0.0.1", port, kTimeout, kRetries);
        std::shared_ptr<modbus::ModbusClient> client = modbus::makeTcpClient(settings);
        // Set before open(), so capture_ is in place for the first frame; without it neither the
        // buffer nor the history would learn of the traffic that the report counts.
        client->setTrafficObserver(capture_);
        ASSERT_TRUE(client->open());
        // link_ stays the same object and only its client changes, so whoever holds the pointer
        // reaches the new station. "42" is the unit that the requests are addressed to.
        link_->replace(std::move(client), "42", settings);
    }

    // The index in words is the register number, so the list must start at register 0. Registers
    // past its end keep what the station gave them.
    void pin(const std::vector<uint16_t>& words) {
        for (uint16_t reg = 0; reg < words.size(); ++reg)
            station_->setReg(reg, words[reg]);
    }

    // Each wait moves the cell temperature by 0.01 °C, so the values are seen to change.
    void moveTemperatureWhileWaiting() {
        // Counts up before writing, so the first wait sets 2501, which is 25.01 °C. station_ is
        // looked up at each wait, so the hook also works after a later connect().
        clock_.onSleep = [this] { station_->setReg(station::kRegTempCell, ++temperature_); };
    }

    // Does one whole check run and builds its report. The run's raw record stays in record_ for
    // tests that need more than the report tells.
    Report run(int reads = kDefaultReads, ReportFields fields = {}) {
        DeviceReader reader(link_, log_);
        CheckRun checkRun(reader, clock_, buffer_, {reads, kDefaultReadInterval});
        // The run waits on the same clock it reads, so its times and its waits agree. With false
        // returned from each wait the run goes on to its end, which the expectation demands.
        EXPECT_TRUE(runToEnd(checkRun, [this](Seconds s) {
            clock_.sleepFor(s);
            return false;
        }));
        record_ = checkRun.record();
        // The commands come from history_ and not from buffer_, which is why they are still there
        // after the buffer has been cleared.
        return buildReport(record_, {std::move(fields), link_->settings(), link_->slaveId(),
                                     "9.9.9", history_->runs(), history_->dropped()});
    }

    // Owned here and replaced by connect(); pointers or references to the old station do not
    // outlive that call.
    std::unique_ptr<sim::Station> station_;
    // buffer_ and history_ must stay declared before capture_, whose initializer uses both:
    // members are initialized in the order of their declaration.
    std::shared_ptr<TrafficBuffer> buffer_ = std::make_shared<TrafficBuffer>();
    std::shared_ptr<CommandHistory> history_ = std::make_shared<CommandHistory>();
    std::shared_ptr<TrafficCapture> capture_ = std::make_shared<TrafficCapture>(buffer_, history_);
    std::shared_ptr<DeviceLink> link_ = std::make_shared<DeviceLink>();
    std::shared_ptr<NullLog> log_ = std::make_shared<NullLog>();
    StepClock clock_;
    // The last word that a hook wrote, in hundredths of a degree. It is not reset between runs of
    // one test, so it goes on rising.
    uint16_t temperature_ = 2500;
    RunRecord record_;
};

// Keyed by check, so tests can compare all the verdicts at once whatever their order; if two
// checks shared a key, only the later verdict would remain.
std::map<std::string, Verdict> verdicts(const Report& r) {
    std::map<std::string, Verdict> out;
    for (const CheckResult& c : r.checks)
        out[c.key] = c.verdict;
    return out;
}

// One line per check with its verdict, key and figure, for failure messages: a mismatch then shows
// the whole report and not only the check that differed.
std::string describe(const Report& r) {
    std::string out;
    for (const CheckResult& c : r.checks)
        out += std::string(verdictLabel(c.verdict)) + " " + c.key + ": " + c.figure + "\n";
    return out;
}

// The baseline for the fault tests: the temperature has to move, or the check that the values
// change would warn on a station with nothing else wrong.
TEST_F(ReportTest, ACleanRunPassesEveryCheckWithReadsOneSecondApart) {
    moveTemperatureWhileWaiting();
    const Report r = run();
    for (const CheckResult& c : r.checks)
        EXPECT_EQ(c.verdict, Verdict::Pass) << describe(r);
    EXPECT_EQ(r.verdict, Verdict::Pass);
    ASSERT_EQ(r.reads.size(), 10U);
    for (size_t i = 0; i < r.reads.size(); ++i) {
        EXPECT_TRUE(r.reads[i].ok);
        // Read i stands at exactly i seconds, counted from the first read and not from the clock's
        // start of 100: only the waits add time, so a slow machine cannot shift the figures.
        EXPECT_DOUBLE_EQ(r.reads[i].elapsedS, static_cast<double>(i)) << "one per second";
    }
    EXPECT_EQ(r.firmware.version, 40);
    const CommunicationFigures& c = r.communication;
    // 1 + 10 = 11 requests, and as none is retried there are also 11 answers and 11 round trips
    // below.
    EXPECT_EQ(c.requests, 11) << "the firmware read and ten measurement reads";
    EXPECT_EQ(c.answered, 11);
    EXPECT_EQ(c.failed, 0);
    EXPECT_EQ(c.retries, 0);
    EXPECT_TRUE(c.faults.empty());
    EXPECT_EQ(c.roundTrips, 11);
    // Above zero although clock_ stands still during a read: round trips are measured in real
    // time, so only their order can be tested here and not their size.
    EXPECT_GT(c.roundTripMedianMs, 0);
    EXPECT_GE(c.roundTripMaxMs, c.roundTripMedianMs);
    EXPECT_EQ(r.connection.transport, ConnectionSummary::Transport::Tcp);
    EXPECT_EQ(r.connection.retries, kRetries);
    EXPECT_EQ(r.connection.slaveId, "42");
    // The station's own count is set against the report's, so a frame that the capture missed
    // would show up here.
    EXPECT_EQ(station_->requests().size(), 11U) << "nothing else went out";
}

// Each case spoils one thing; exactly the checks named go off, every other one still passes.
struct SpoiltCase {
    // Used for SCOPED_TRACE, so a failure inside the loop names its case.
    std::string name;
    std::function<void(sim::Station&)> before;  // before the run
    std::function<void(sim::Station&)> during;  // at the first wait, after the first read
    // The register each wait moves on by one, so the values are seen to change; none: the block
    // stays as the station has it.
    std::optional<uint16_t> moves = station::kRegTempCell;
    // Holds only the verdicts that differ from Pass; the test fills in the rest from the report's
    // own list of checks.
    std::map<std::string, Verdict> expected;
    Verdict overall;
};

TEST_F(ReportTest, EachFaultTripsItsOwnCheck) {
    // For the cases that leave one of the two hooks idle: both are called without a test for
    // emptiness, and calling an empty std::function throws.
    const auto nothing = [](sim::Station&) {};
    // The words are raw: 9000 is 90.00 °C, 12100 is a ratio of 1.21, and -4100 goes in as its
    // 16-bit pattern, 61436. The case at -41 °C moves the PCB register instead of the cell's,
    // because the first wait would otherwise overwrite the value under test with one near 25 °C.
    const std::vector<SpoiltCase> cases = {
        {"a time-out, retried",
         [](sim::Station& s) { s.injectFault(sim::Fault::Silent); },
         nothing,
         station::kRegTempCell,
         {{"no_timeouts_or_crc", Verdict::Warn}},
         Verdict::Warn},
        {"frozen block",
         [](sim::Station& s) {
             // Pins all eleven registers, and with no register to move every read returns the same
             // block, which is what trips the check.
             for (uint16_t reg = 0; reg < kPinnedWords.size(); ++reg)
                 s.setReg(reg, kPinnedWords[reg]);
         },
         nothing,
         std::nullopt,
         {{"values_change", Verdict::Warn}},
         Verdict::Warn},
        {"PCB at 90 °C",
         [](sim::Station& s) { s.setReg(station::kRegTempPcb, 9000); },
         nothing,
         station::kRegTempCell,
         {{"pcb_temperature_range", Verdict::Fail}},
         Verdict::Fail},
        {"cell at -41 °C",
         [](sim::Station& s) { s.setReg(station::kRegTempCell, static_cast<uint16_t>(-4100)); },
         nothing,
         station::kRegTempPcb,
         {{"cell_temperature_range", Verdict::Fail}},
         Verdict::Fail},
        {"irradiance 2001 W/m²",
         [](sim::Station& s) { s.setReg(station::kRegIrradianceClean, 2001); },
         nothing,
         station::kRegTempCell,
         {{"clean_irradiance_range", Verdict::Fail}},
         Verdict::Fail},
        {"soiling ratio 1.21",
         [](sim::Station& s) { s.setReg(station::kRegSoilingRatio, 12100); },
         nothing,
         station::kRegTempCell,
         {{"soiling_ratio_range", Verdict::Fail}},
         Verdict::Fail},
        {"soiled cell 6 % above the clean one",
         [](sim::Station& s) {
             // 848 / 800 = 1.06. Both values are plausible irradiances, so the range checks still
             // pass and only the comparison between the two cells goes off.
             s.setReg(station::kRegIrradianceClean, 800);
             s.setReg(station::kRegIrradianceSoiled, 848);
         },
         nothing,
         station::kRegTempCell,
         {{"soiled_not_above_clean", Verdict::Warn}},
         Verdict::Warn},
        {"an exception to the second read",
         nothing,
         [](sim::Station& s) { s.injectFault(sim::Fault::Exception); },
         station::kRegTempCell,
         {{"reads_answered", Verdict::Fail}},
         Verdict::Fail},
    };
    for (const SpoiltCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh station for each case, so spoilt registers and faults left over from the case
        // before cannot reach this one.
        connect();
        c.before(*station_);
        bool first = true;
        // Captures c and first by reference, so it is good for this pass only; each pass puts its
        // own hook in place before it runs.
        clock_.onSleep = [&] {
            if (c.moves) station_->setReg(*c.moves, ++temperature_);
            // Called at the first wait only, when one read is already done, so a fault injected
            // here meets the second read.
            if (first) c.during(*station_);
            first = false;
        };
        const Report r = run(3);
        // Starts from Pass for each check that the report really has. A misspelt key in a case
        // then adds an entry that the report lacks, and the comparison fails instead of passing
        // unnoticed.
        std::map<std::string, Verdict> expected;
        for (const CheckResult& check : r.checks)
            expected[check.key] = Verdict::Pass;
        for (const auto& [key, verdict] : c.expected)
            expected[key] = verdict;
        // Compares the whole maps, so a check that goes off without being named fails the case
        // just as a named one that stays quiet does.
        EXPECT_EQ(verdicts(r), expected) << describe(r);
        EXPECT_EQ(r.verdict, c.overall);
    }
}

TEST_F(ReportTest, ATimeOutIsCountedByKindWithItsRetry) {
    moveTemperatureWhileWaiting();
    // The fault is used up by one request frame. It meets the first one of the run, the firmware
    // read, so the retry gets through.
    station_->injectFault(sim::Fault::Silent);
    const Report r = run(3);
    const CommunicationFigures& c = r.communication;
    // One firmware read and three measurement reads; a retry is not a new request but counts as a
    // try, so the same run has 4 + 1 = 5 tries.
    EXPECT_EQ(c.requests, 4);
    EXPECT_EQ(c.answered, 4) << "the retry was answered";
    EXPECT_EQ(c.retries, 1);
    ASSERT_EQ(c.faults.size(), 1U);
    EXPECT_EQ(c.faults[0].key, "no_reply");
    EXPECT_EQ(c.faults[0].tries, 1);
    // Taken by its place: this check comes second in the list, after reads_answered, so a change
    // of the order breaks this line.
    EXPECT_EQ(r.checks[1].figure, "1 time-out in 5 tries (4 requests)");
    EXPECT_EQ(c.tries, 5);
}

// The time-out check counts tries, set against the tries: one request that timed out four times
// among three answered is not "4 time-outs in 4 requests". A reply cut short is a fault of the
// line too.
TEST(ReportChecks, TheTimeOutCheckCountsTriesAndRepliesCutShort) {
    struct Case {
        std::string name;
        int requests;
        int tries;
        std::vector<FaultCount> faults;
        std::string figure;
        Verdict verdict;
    };
    // In the second case three requests need one try each and the fourth needs four, so 3 + 4 = 7
    // tries. Where every kind occurs, "no_reply" and "timeout" are added up to 2 time-outs, while
    // the other kinds are named separately.
    const std::vector<Case> cases = {
        {"a clean run", 11, 11, {}, "none in 11 tries (11 requests)", Verdict::Pass},
        {"one request timed out four times, three answered",
         4,
         7,
         {{"no_reply", "no reply", 4}},
         "4 time-outs in 7 tries (4 requests)",
         Verdict::Warn},
        {"a reply cut short, answered when retried",
         3,
         4,
         {{"cut_short", "reply cut short", 1}},
         "1 reply cut short in 4 tries (3 requests)",
         Verdict::Warn},
        {"every kind at once",
         5,
         9,
         {{"no_reply", "no reply", 1},
          {"timeout", "time-out", 1},
          {"crc_mismatch", "CRC mismatch", 1},
          {"cut_short", "reply cut short", 1}},
         "2 time-outs, 1 CRC error, 1 reply cut short in 9 tries (5 requests)",
         Verdict::Warn},
        {"an exception is the station's answer, not a line fault",
         2,
         2,
         {{"exception_2", "exception 2: illegal data address", 1}},
         "none in 2 tries (2 requests)",
         Verdict::Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        // Summaries of no reads at all: the check looked for below draws its figure from the
        // communication numbers alone.
        r.values = summarizeValues({});
        r.communication.requests = c.requests;
        r.communication.tries = c.tries;
        r.communication.faults = c.faults;
        const std::vector<CheckResult> checks = evaluateChecks(r);
        // Found by key and not by place, and the ASSERT after it must hold before the iterator is
        // used.
        const auto it = std::find_if(checks.begin(), checks.end(), [](const CheckResult& k) {
            return k.key == "no_timeouts_or_crc";
        });
        ASSERT_NE(it, checks.end());
        EXPECT_EQ(it->figure, c.figure);
        EXPECT_EQ(it->verdict, c.verdict);
    }
}

// Each value keeps the decimals of its register in every figure of the report: no "3.17" beside
// "3.2", no "5" beside "5.0".
TEST(ReportValues, EachValueKeepsItsOwnDecimalsInEveryFigure) {
    struct Case {
        Value value;
        std::vector<uint16_t> words;     // its register over the run
        std::vector<std::string> texts;  // min, mean, max, last
    };
    // The mean is rounded to the register's own decimals: 317, 320 and 321 average 319.33 and give
    // "3.19"; 2500, 2534 and 2500 average 2511.33 and give "25.11". 65535 is read as a signed
    // word, -1, so with two zeros the mean rounds to "0" and must not appear as "-0". The last
    // value differs from the maximum in the temperature case, so the two cannot be swapped.
    const std::vector<Case> cases = {
        {Value::SoilingLoss, {317, 320, 321}, {"3.17", "3.19", "3.21", "3.21"}},
        {Value::CleanNorm, {5, 5, 6}, {"5", "5", "6", "6"}},
        {Value::CleanCellTemperature, {2500, 2534, 2500}, {"25.00", "25.11", "25.34", "25.00"}},
        {Value::CleanIrradiance, {900, 903, 909}, {"900", "904", "909", "909"}},
        {Value::CleanCurrent, {135, 130, 140}, {"0.130", "0.135", "0.140", "0.140"}},
        {Value::SoiledNorm, {65535, 0, 0}, {"-1", "0", "0", "0"}},  // a mean of -0.33: "0"
    };
    for (const Case& c : cases) {
        const MeasurementValue& v = measurementValue(c.value);
        SCOPED_TRACE(std::string(v.column));
        std::vector<ReadSample> reads;
        for (uint16_t word : c.words) {
            ReadSample s;
            s.ok = true;
            // The whole block has to be there, since a value is looked up by its register number;
            // all but the one under test stay zero.
            s.words.assign(station::kMeasBlockCount, 0);
            s.words[v.reg] = word;
            reads.push_back(s);
        }
        const std::vector<ValueSummary> values = summarizeValues(reads);
        const ValueSummary& s = summaryOf(values, c.value);
        // Compared as text, so a lost trailing zero, "25" for "25.00", is a failure.
        EXPECT_EQ((std::vector<std::string>{s.minText, s.meanText, s.maxText, s.lastText}),
                  c.texts);
    }
}

TEST_F(ReportTest, OldFirmwareFailsWithTheWindowsText) {
    // Without a firmware number the station answers the firmware read with exception 2, as the
    // fault count below shows.
    connect({.firmware = std::nullopt});
    moveTemperatureWhileWaiting();
    const Report r = run(3);
    EXPECT_EQ(verdicts(r).at("firmware_not_old"), Verdict::Fail) << describe(r);
    EXPECT_EQ(r.verdict, Verdict::Fail);
    EXPECT_FALSE(r.firmware.version);
    EXPECT_EQ(r.firmware.text, kOldFirmwareText.toStdString());
    ASSERT_EQ(r.communication.faults.size(), 1U);
    EXPECT_EQ(r.communication.faults[0].key, "exception_2");
    // The failed firmware read does not make the station count as silent.
    EXPECT_TRUE(record_.stationAnswered);
}

TEST_F(ReportTest, AStationThatNeverAnswersFailsAndIsToldApart) {
    // The requests still go to unit 42, so each try runs into its time-out although the connection
    // itself opens.
    connect({.unit = 7});  // silent for unit 42
    const Report r = run(2);
    EXPECT_FALSE(record_.stationAnswered);
    EXPECT_EQ(verdicts(r).at("reads_answered"), Verdict::Fail);
    // A range check with no values to judge fails; it does not pass for want of a bad one.
    EXPECT_EQ(verdicts(r).at("clean_irradiance_range"), Verdict::Fail);
    EXPECT_EQ(r.communication.answered, 0);
    // Three requests, the firmware read and two measurement reads, each with three retries: 9 in
    // all, and 12 tries.
    EXPECT_EQ(r.communication.retries, 3 * kRetries);
}

TEST_F(ReportTest, CommandsSentBeforeTheRunAreOnTheRecordEvenAfterTheMonitorCleared) {
    // The workers get a clock of their own, so their waits neither move clock_ nor call its hook.
    const WorkerEnv env{link_, log_, std::make_shared<SteadyClock>()};
    const ModbusWorkerTiming timing{Seconds(30), Seconds(0.05), Seconds(1), Seconds(0.05)};
    CancelSignal cancel;
    CommandResult on;
    station_->injectFault(sim::Fault::Silent);  // the first write goes unanswered
    modbusWorker(env, station::command(station::CommandId::NightSleepOn), timing, on, cancel);
    // The write is acknowledged only because it is tried again, which gives the two tries expected
    // below. ASSERT, as the rest of the test means little without it.
    ASSERT_TRUE(on.snapshot().acknowledged);
    CommandResult norm;
    manualNormWorker(env, ManualNormJob{station::kRegNormClean, -5, Seconds(5)}, norm, cancel);
    ASSERT_TRUE(norm.snapshot().acknowledged);
    // Holds for this register until it is cleared below, unlike an injected fault, which one
    // request uses up; so trying again cannot succeed.
    station_->setExceptionFor(station::kRegNightSleep, modbus::ExceptionCode::ServerBusy);
    CommandResult off;
    // Differs from timing only in its first value, 0.01 s in place of 30 s, so that the refused
    // command ends quickly.
    const ModbusWorkerTiming brief{Seconds(0.01), Seconds(0.05), Seconds(1), Seconds(0.05)};
    modbusWorker(env, station::command(station::CommandId::NightSleepOff), brief, off, cancel);
    ASSERT_FALSE(off.snapshot().acknowledged);
    station_->setExceptionFor(station::kRegNightSleep, std::nullopt);
    // A station search reads and probes: it sends no command.
    DeviceReader searching(link_, log_);
    ASSERT_TRUE(searching.readRegisters(ReadType::UpdateValues, kOriginDiscover).ok);
    // From here on the commands can come only from the history; a report that looked for them in
    // the buffer would have none.
    buffer_->clear();  // the traffic monitor's Clear

    moveTemperatureWhileWaiting();
    const Report r = run(2);
    ASSERT_EQ(r.commands.size(), 3U) << "the search is no command";
    EXPECT_EQ(r.commands[0].command, "Night Sleep ON");
    EXPECT_EQ(r.commands[0].request, "Write Night Sleep ON: 1, to register 48");
    // The silent try and the answered one. A retry raises the count of its write and does not add
    // a second write.
    EXPECT_EQ(r.commands[0].tries, 2);
    ASSERT_EQ(r.commands[0].writes.size(), 1U) << "one write, tried again";
    EXPECT_EQ(r.commands[0].writes[0].tries, 2);
    EXPECT_TRUE(r.commands[0].acknowledged);
    EXPECT_EQ(r.commands[0].outcome, "acknowledged");
    // Two writes, each answered at its first try; the value and its register told apart.
    const CommandEntry& manual = r.commands[1];
    EXPECT_EQ(manual.command, "Manual normalization");
    ASSERT_EQ(manual.writes.size(), 2U) << "the apply code, then the value";
    EXPECT_EQ(manual.writes[0].request, "Manual normalization: apply, to register 44");
    EXPECT_EQ(manual.writes[1].request, "Manual normalization Clean: -5, to register 6");
    for (const CommandWriteEntry& w : manual.writes) {
        EXPECT_EQ(w.tries, 1) << w.request;
        EXPECT_TRUE(w.acknowledged) << w.request;
    }
    // 1 + 2 + 1 = 4 rows for three commands. Column 1 is the command's name, given only on its
    // first row, and column 3 holds the tries of that row's write, not of the whole command.
    const TextTable table = commandsTable(r);
    ASSERT_EQ(table.rows.size(), 4U) << "a row per write";
    EXPECT_EQ(table.rows[1][1], "Manual normalization");
    EXPECT_EQ(table.rows[2][1], "") << "its second write under it";
    EXPECT_EQ(table.rows[1][3], "1");
    EXPECT_EQ(table.rows[2][3], "1");
    EXPECT_EQ(r.commands[2].command, "Night Sleep OFF");
    EXPECT_FALSE(r.commands[2].acknowledged);
    EXPECT_EQ(r.commands[2].outcome, "not acknowledged: exception 6: server busy");
    // Oldest first, and all sent before the report was made.
    EXPECT_LE(r.commands[0].time, r.commands[1].time);
    EXPECT_LE(r.commands[1].time, r.commands[2].time);
    EXPECT_LE(r.commands[2].time, r.createdAt);
    // One firmware read and two measurement reads; neither the commands nor the search before the
    // run are counted.
    EXPECT_EQ(r.communication.requests, 3) << "the run's own frames only";
}

TEST_F(ReportTest, TheJsonParsesAndItsNumbersAreTheReads) {
    // No hook is set, so the registers stay as pinned and each expected number can be worked out
    // from kPinnedWords.
    pin(kPinnedWords);
    // The quotes and the line break have to be escaped in the JSON and must come back unchanged
    // from the parser.
    const Report r = run(3, {"Site \"A\"", "S-1", "Ann", "two\nlines"});
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reportJson(r), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["schema"].toInt(), kReportSchema);
    EXPECT_EQ(root["site"].toString(), "Site \"A\"");
    EXPECT_EQ(root["notes"].toString(), "two\nlines");
    EXPECT_EQ(root["verdict"].toString(), "warn") << "a pinned block is frozen";
    EXPECT_EQ(root["firmware"]["version"].toInt(), 40);
    EXPECT_EQ(root["connection"]["transport"].toString(), "tcp");

    const QJsonArray reads = root["reads"].toArray();
    ASSERT_EQ(reads.size(), 3);
    for (const QJsonValue& read : reads) {
        const QJsonArray registers = read["registers"].toArray();
        ASSERT_EQ(registers.size(), static_cast<int>(kPinnedWords.size()));
        // The raw words are compared, not the converted values. A missing or non-numeric entry
        // reads as -1, which no unsigned 16-bit word can equal.
        for (size_t i = 0; i < kPinnedWords.size(); ++i)
            EXPECT_EQ(registers[static_cast<int>(i)].toInt(-1), kPinnedWords[i]);
        // Beside the raw words stand the converted numbers under each value's column name: the
        // word 2500 at register 8 has to appear as 25.
        for (const MeasurementValue& v : kMeasurementValues) {
            const QJsonValue number =
                read["values"][QString::fromUtf8(v.column.data(), v.column.size())];
            ASSERT_TRUE(number.isDouble()) << v.column;
            EXPECT_DOUBLE_EQ(number.toDouble(), valueOf(v, kPinnedWords[v.reg])) << v.column;
        }
    }
    const QJsonArray values = root["values"].toArray();
    ASSERT_EQ(values.size(), static_cast<int>(kValueCount));
    for (size_t i = 0; i < kValueCount; ++i) {
        const MeasurementValue& v = kMeasurementValues[i];
        const QJsonObject o = values[static_cast<int>(i)].toObject();
        // With every read alike, the minimum, the mean and the maximum are all this one number.
        const double expected = valueOf(v, kPinnedWords[v.reg]);
        for (const char* key : {"min", "mean", "max"})
            EXPECT_DOUBLE_EQ(o[key].toDouble(), expected) << v.column << " " << key;
        EXPECT_EQ(o["last_text"].toString().toStdString(), r.values[i].lastText) << v.column;
    }
    const QJsonObject comm = root["communication"].toObject();
    EXPECT_EQ(comm["requests"].toInt(), 4);
    EXPECT_TRUE(comm["round_trip_median_ms"].isDouble());
    const QJsonArray checks = root["checks"].toArray();
    ASSERT_EQ(checks.size(), static_cast<int>(r.checks.size()));
    EXPECT_EQ(checks[0]["key"].toString(), "reads_answered");
    EXPECT_EQ(checks[0]["verdict"].toString(), "pass");
}

TEST_F(ReportTest, TheHtmlHoldsTheSameFiguresAndVerdicts) {
    pin(kPinnedWords);
    // The notes are left empty here, so the page must also build without them.
    const Report r = run(3, {"North field", "S-1", "Ann", ""});
    const std::string html = reportHtml(r);
    for (const std::string& text :
         {std::string("North field"), std::string("S-1"), std::string("Ann"),
          std::string("Overall: WARN"), std::string("Current firmware version: 40"),
          std::string("<svg"), std::string(kIndicativeNote)}) {
        EXPECT_NE(html.find(text), std::string::npos) << text;
    }
    for (const CheckResult& c : r.checks) {
        // Searched in its escaped form, because that is how the page writes a figure that holds a
        // character such as < or &.
        EXPECT_NE(html.find(htmlEscaped(c.figure)), std::string::npos) << c.figure;
        // Class and label are looked for as one piece, so a verdict with the right word but the
        // wrong class is caught too.
        EXPECT_NE(html.find("class=\"verdict " + std::string(verdictKey(c.verdict)) + "\">" +
                            std::string(verdictLabel(c.verdict))),
                  std::string::npos)
            << c.key;
    }
    for (const MeasurementValue& v : kMeasurementValues)
        EXPECT_NE(html.find(valueText(v, kPinnedWords[v.reg])), std::string::npos) << v.column;
    // Leaving out the chart must leave out the SVG altogether.
    EXPECT_EQ(reportHtml(r, {.chart = false}).find("<svg"), std::string::npos);
}

TEST(ReportHtml, NothingTheUserTypesBecomesMarkup) {
    // Each text holds at least one character that the page may not show as typed, so finding it
    // unchanged anywhere is a failure.
    const std::vector<std::string> hostile = {
        "<script>alert(1)</script>",
        "</td></tr></table><h1>x</h1>",
        "<img src=x onerror=\"alert(1)\">",
        "a & b &amp; c",
        "it's \"quoted\"",
        std::string("bell\x07 and nul-free control\x1b[31m"),
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        ReportContext context;
        context.fields = {text, text, text, text};
        // An empty record is enough: the page has to build without a single read, and only the
        // typed fields matter here.
        const Report r = buildReport(RunRecord{}, context);
        const std::string html = reportHtml(r);
        EXPECT_EQ(html.find(text), std::string::npos) << "shown raw";
        const std::string escaped = htmlEscaped(text);
        // The ampersand is missing from this list because the entities themselves begin with one;
        // the check after the loop covers it.
        EXPECT_EQ(escaped.find_first_of("<>\"'\x07\x1b"), std::string::npos) << escaped;
        EXPECT_NE(html.find(escaped), std::string::npos);
    }
    EXPECT_EQ(htmlEscaped("&lt;"), "&amp;lt;") << "an entity typed is shown, not read";
}

// Typed text cannot reorder the page: every field is set apart in its own direction (<bdi> in
// the page, the isolate characters for Qt's view), and the controls that force a direction are
// taken out, so "A. Example \u202eDELIAF\u202c" reads "A. Example DELIAF" wherever it stands.
TEST(ReportHtml, TypedTextIsSetApartAndCannotTurnItsLettersAround) {
    struct Case {
        std::string typed;
        std::string shown;  // inside its isolate
    };
    // The controls are dropped and the letters around them kept in their typed order. In the last
    // case U+200F stays: it is a mark that overrides nothing, and right-to-left text may need it.
    const std::vector<Case> cases = {
        {"A. Example \u202eDELIAF\u202c", "A. Example DELIAF"},
        {"unclosed \u202eoverride", "unclosed override"},
        {"a stray end \u2069\u202eof isolate", "a stray end of isolate"},
        {"\u2066embedded\u2069 \u202aand\u202c \u202bmore\u202c \u2067isolates\u2069 \u2068x",
         "embedded and more isolates x"},
        {"\u05E9\u05DC\u05D5\u05DD (Hebrew) \u200F", "\u05E9\u05DC\u05D5\u05DD (Hebrew) \u200F"},
    };
    // Steps on by one character after each hit, so it would count overlapping hits too; an empty
    // what is not meant for it.
    const auto count = [](const std::string& in, std::string_view what) {
        size_t n = 0;
        for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1))
            ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(typedText(c.typed), "\u2068" + c.shown + "\u2069");
        ReportContext context;
        // Two lines of notes, each of which must get an isolate of its own, since an isolate does
        // not reach past the end of its paragraph.
        context.fields = {c.typed, c.typed, c.typed, c.typed + "\n" + c.typed};
        const Report r = buildReport(RunRecord{}, context);
        const std::string page = reportHtml(r);
        for (std::string_view control : {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066",
                                         "\u2067", "\u2068", "\u2069"}) {
            EXPECT_EQ(page.find(control), std::string::npos) << "a direction control in the page";
        }
        const std::string isolated = "<bdi>" + htmlEscaped(c.shown) + "</bdi>";
        // Three fields, two lines of notes and the technician's name once more by the signature: 3
        // + 2 + 1 = 6.
        EXPECT_EQ(count(page, isolated), 6U) << "site, station, technician, two lines of notes, "
                                                "the signature";
        EXPECT_EQ(count(page, "<bdi>"), count(page, "</bdi>"));
        // The brackets stand outside the isolate, so the direction of the name cannot move them.
        EXPECT_NE(page.find(htmlEscaped(kSignatureLabel) + " (" + isolated + ")"),
                  std::string::npos);
        const std::string screen =
            reportHtml(r, {.chart = false, .isolates = HtmlOptions::Isolates::Characters});
        // Only the part from the body tag on is searched, so whatever the head holds does not
        // count.
        const std::string body = screen.substr(screen.find("<body>"));
        EXPECT_EQ(body.find("<bdi>"), std::string::npos);
        EXPECT_EQ(count(body, "\u2068" + htmlEscaped(c.shown) + "\u2069"), 6U);
    }
}

TEST(IrradianceChart, AFailedReadIsAGapAndTheAxesAreRound) {
    // A failed sample carries no words at all, so the chart must look at ok before it reads a
    // register.
    const auto sample = [](double t, bool ok, uint16_t clean, uint16_t soiled) {
        ReadSample s;
        s.elapsedS = t;
        s.ok = ok;
        if (ok) {
            s.words.assign(station::kMeasBlockCount, 0);
            s.words[station::kRegIrradianceClean] = clean;
            s.words[station::kRegIrradianceSoiled] = soiled;
        }
        return s;
    };
    // The failed read at 2 s splits each curve into two runs, 0 to 1 s and 3 s alone. Joining them
    // would draw a line across a time without data.
    const IrradianceChart chart =
        irradianceChart({sample(0, true, 903, 855), sample(1, true, 907, 860),
                         sample(2, false, 0, 0), sample(3, true, 911, 866)});
    ASSERT_EQ(chart.curves[0].runs.size(), 2U);
    EXPECT_EQ(chart.curves[0].runs[0].size(), 2U);
    // Curve 0 is the clean cell and curve 1 the soiled one; the second run of the latter starts at
    // the sample taken at 3 s.
    EXPECT_EQ(chart.curves[1].runs[1].front().y, 866);
    // Both curves share one scale, so it must reach from the lowest soiled value, 855, to the
    // highest clean one, 911.
    EXPECT_LE(chart.irradiance.low, 855);
    EXPECT_GE(chart.irradiance.high, 911);
    EXPECT_EQ(chart.irradiance.ticks.front(), chart.irradiance.low);
    EXPECT_EQ(chart.irradiance.ticks.back(), chart.irradiance.high);
    EXPECT_EQ(chart.time.low, 0);
    EXPECT_GE(chart.time.high, 3);
    // Over a span this wide the steps are whole numbers, and their labels must not carry decimals.
    for (double t : chart.irradiance.ticks)
        EXPECT_EQ(tickText(t).find('.'), std::string::npos) << t;
    // The start of the time axis and the top of the irradiance scale must land on the box's own
    // corner, x 10 and y 20: the highest value is drawn at the smallest y.
    const ChartPoint top =
        toBox(chart.time, chart.irradiance, {0, chart.irradiance.high}, {10, 20, 100, 50});
    EXPECT_DOUBLE_EQ(top.x, 10);
    EXPECT_DOUBLE_EQ(top.y, 20);
}

}  // namespace
}  // namespace nivo::report
