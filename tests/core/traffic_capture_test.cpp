// The program's capture against the simulated station: every request of the station core lands
// in the buffer as sent and received records, tagged with who made it (a read, a command, the
// manual normalization, the scan), decoded, with the outcome, and with the bytes the station saw.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/commands/cancel_signal.h"
#include "core/commands/command_result.h"
#include "core/commands/manual_norm_worker.h"
#include "core/commands/modbus_worker.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "core/link/scan_worker.h"
#include "core/log.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_capture.h"
#include "core/traffic/traffic_origin.h"
#include "core/traffic/traffic_summary.h"
#include "modbus/frame_codec.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/support/modbus_logged_frame.h"

namespace nivo {
namespace {

// Runs the register reader, the command workers and the id scan over a local TCP connection to a
// simulated station and compares the traffic they leave behind. Clients built by the fixture
// report to one shared capture, which puts its records into one buffer; rows() turns them into the
// texts of the monitor, so a test can compare whole exchanges at once. The flood test feeds frames
// to a capture by hand, and the last two tests check the origin scopes and the outcome texts
// without any request.
constexpr modbus::Seconds kTimeout{0.3};
// No test sets the station to this id, so it has to be the unit the simulated station answers to
// by default; the scan test moves it to 3.
constexpr int kSlave = 42;

class NullLog final : public Log {
public:
    void write(const QString&) override {}
};

// A row as the monitor shows it.
struct Row {
    std::string origin;
    std::string direction;
    std::string unit;
    // Hexadecimal text: function 16, the write of several registers, shows as 10, and an exception
    // reply to it shows as 90, because Modbus sets the top bit (0x80) there.
    std::string function;
    std::string summary;
    std::string outcome;
    bool operator==(const Row&) const = default;
};

// GoogleTest prints a Row through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.origin << " | " << r.direction << " | " << r.unit << " | " << r.function
              << " | " << r.summary << " | " << r.outcome << "}";
}

std::vector<Row> rows(const TrafficBuffer& buffer) {
    std::vector<Row> out;
    // Sequence numbers start at 1, so after(0) gives the whole content, oldest first.
    for (const auto& r : buffer.after(0)) {
        out.push_back({r->origin, directionText(r->kind), unitText(*r), functionText(*r),
                       summarize(*r), r->outcome});
    }
    return out;
}

class TrafficCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: client() reads port_, which is known once the station listens, and 0
        // means that listening failed. A fatal failure in SetUp keeps the test body from running.
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
        // The client gets no retries of its own, so a repeated request in the rows comes from the
        // worker above it.
        link_->replace(client(kTimeout, 0), std::to_string(kSlave));
        ASSERT_TRUE(link_->open());
    }

    std::shared_ptr<modbus::ModbusClient> client(modbus::Seconds timeout, int retries) {
        modbus::TcpSettings s;
        s.host = "127.0.0.1";
        s.port = port_;
        s.timeout = timeout;
        s.retries = retries;
        s.keepOpenAfterFailure = true;
        std::shared_ptr<modbus::ModbusClient> c = modbus::makeTcpClient(s);
        c->setTrafficObserver(capture_);
        return c;
    }

    WorkerEnv env() { return {link_, log_, clock_}; }

    sim::Station station_;
    uint16_t port_ = 0;
    std::shared_ptr<TrafficBuffer> buffer_ = std::make_shared<TrafficBuffer>();
    // Must stay below buffer_: members are initialized in the order of their declaration, and this
    // one copies that pointer.
    std::shared_ptr<TrafficCapture> capture_ = std::make_shared<TrafficCapture>(buffer_);
    std::shared_ptr<DeviceLink> link_ = std::make_shared<DeviceLink>();
    std::shared_ptr<NullLog> log_ = std::make_shared<NullLog>();
    std::shared_ptr<const Clock> clock_ = std::make_shared<SteadyClock>();
};

TEST_F(TrafficCaptureTest, AReadOnTheGuiThreadIsTaggedReadAndMatchesWhatTheStationSaw) {
    // Register n holds 100 + n, so a value shown in the wrong place would stand out in the
    // summary.
    for (uint16_t reg = 0; reg < station::kMeasBlockCount; ++reg)
        station_.setReg(reg, static_cast<uint16_t>(100 + reg));
    DeviceReader reader(link_, log_);
    ASSERT_TRUE(reader.readRegisters(ReadType::UpdateValues).ok);
    const std::vector<Row> got = rows(*buffer_);
    ASSERT_EQ(got.size(), 2U);
    // The sent row carries the outcome of its try as well, not just the reply, so a request can be
    // judged without looking for its answer.
    EXPECT_EQ(got[0],
              (Row{"read", "sent", "42", "03", "Read measurement block 0\u201310", "answer"}));
    EXPECT_EQ(got[1], (Row{"read", "received", "42", "03",
                           "Measurement block 0\u201310: 100 101 102 103 104 105 106 107 108 "
                           "109 110",
                           "answer"}));
    // The hex shown is the frame the station received.
    const auto log = station_.requests();
    ASSERT_EQ(log.size(), 1U);
    const auto sent = buffer_->after(0).front();
    EXPECT_EQ(hexText(sent->bytes), hexText(test::loggedFrame(log[0], false)));
}

TEST_F(TrafficCaptureTest, ACommandWithRetriesShowsEachTryUnderTheCommandsName) {
    // The first write goes unanswered; the worker's retry loop sends it again.
    station_.injectFault(sim::Fault::Silent);
    CommandResult result;
    CancelSignal cancel;
    const ModbusWorkerTiming timing{Seconds(30), Seconds(0.05), Seconds(1), Seconds(0.05)};
    std::thread worker([&] {
        modbusWorker(env(), station::command(station::CommandId::NightSleepOn), timing, result,
                     cancel);
    });
    // The result and the rows are read after the join, when the worker has finished.
    worker.join();
    ASSERT_TRUE(result.snapshot().acknowledged);
    const std::string write = "Write Night Sleep ON: 1 \u2192 48";
    // The unanswered try leaves a sent row and no received one; its time-out is the 0.3 s of
    // kTimeout. The second try adds a pair, which makes three rows.
    const std::vector<Row> expected = {
        {"Night Sleep ON", "sent", "42", "10", write, "time-out after 0.3 s"},
        {"Night Sleep ON", "sent", "42", "10", write, "answer"},
        {"Night Sleep ON", "received", "42", "10", "Write acknowledged \u2192 48", "answer"},
    };
    EXPECT_EQ(rows(*buffer_), expected);
}

TEST_F(TrafficCaptureTest, ExceptionResponseStandsOutWithItsCode) {
    station_.setExceptionFor(station::kRegNightSleep, modbus::ExceptionCode::ServerBusy);
    CommandResult result;
    CancelSignal cancel;
    const ModbusWorkerTiming timing{Seconds(0.01), Seconds(0.05), Seconds(1), Seconds(0.05)};
    modbusWorker(env(), station::command(station::CommandId::NightSleepOff), timing, result,
                 cancel);
    const auto records = buffer_->after(0);
    // The worker may send the command again after the exception, so the number of records is open
    // and the checks look at the first request and its reply.
    ASSERT_GE(records.size(), 2U);
    const Row reply{records[1]->origin,     directionText(records[1]->kind),
                    unitText(*records[1]),  functionText(*records[1]),
                    summarize(*records[1]), records[1]->outcome};
    EXPECT_EQ(reply, (Row{"Night Sleep OFF", "received", "42", "90", "Exception 6: server busy",
                          "exception 6: server busy"}));
    // The failure marks both records of the try, the request as well as the exception reply.
    EXPECT_TRUE(records[0]->failed && records[1]->failed);
}

TEST_F(TrafficCaptureTest, ManualNormalizationTagsBothSteps) {
    CommandResult result;
    CancelSignal cancel;
    manualNormWorker(env(), ManualNormJob{station::kRegNormClean, -5, Seconds(5)}, result, cancel);
    ASSERT_TRUE(result.snapshot().acknowledged);
    const std::vector<Row> got = rows(*buffer_);
    // Two writes with a reply to each: records 0 and 2 are the requests, the write to register 44
    // first and then the value to register 6, and 1 and 3 are the replies.
    ASSERT_EQ(got.size(), 4U);
    EXPECT_EQ(got[0].summary, "Manual normalization: apply \u2192 44");
    EXPECT_EQ(got[2].summary, "Manual normalization Clean: -5 \u2192 6");
    for (const Row& r : got)
        EXPECT_EQ(r.origin, kOriginManualNorm);
}

TEST_F(TrafficCaptureTest, AScanOfAFewIdsShowsTheSilentOnesAndTheOneThatAnswered) {
    sim::StationConfig cfg = station_.config();
    cfg.unit = 3;
    station_.setConfig(cfg);
    station_.setReg(0, 812);  // pinned: the answer is known to the word
    // A client of its own, outside the link, with a shorter time-out and no retries: a silent id
    // then costs 0.1 s and leaves a single row.
    const auto scanClient = client(modbus::Seconds(0.1), 0);
    std::atomic<bool> cancel{false};
    const auto outcome =
        scan::runSlaveScan(*scanClient, cancel, std::chrono::milliseconds(1), *clock_, {});
    ASSERT_EQ(outcome.found, 3);
    // Ids 1 and 2 time out and 3 answers; no row for id 4 follows, so the scan has to stop at the
    // first unit found.
    const std::vector<Row> expected = {
        {"scan", "sent", "1", "03", "Read register 0", "time-out after 0.1 s"},
        {"scan", "sent", "2", "03", "Read register 0", "time-out after 0.1 s"},
        {"scan", "sent", "3", "03", "Read register 0", "answer"},
        {"scan", "received", "3", "03", "Register 0: 812", "answer"},
    };
    EXPECT_EQ(rows(*buffer_), expected);
}

// A try that a peer floods with copies of a late reply, until the try's deadline: the frames held
// for it stay few, the left-out ones are counted in their place, and the try's last frame (here
// its answer) is kept.
TEST(TrafficCaptureFloodTest, AFloodedTryKeepsAFewFramesAndCountsTheRest) {
    constexpr uint64_t kCopies = 10000;
    auto buffer = std::make_shared<TrafficBuffer>();
    TrafficCapture capture(buffer);
    modbus::Exchange x;
    x.id = modbus::nextExchangeId();
    x.attempt = 1;
    x.function = modbus::kFnReadHoldingRegisters;
    x.count = 1;
    const modbus::Bytes request = modbus::tcpFrame(2, kSlave, modbus::Bytes{0x03, 0, 0, 0, 1});
    // Its first argument is 1 where the request and the answer have 2, the transaction number by
    // which Modbus TCP pairs a reply with its request. The values 7 and 8 keep the two replies
    // apart as well.
    const modbus::Bytes late = modbus::tcpFrame(1, kSlave, modbus::Bytes{0x03, 2, 0, 7});
    const modbus::Bytes answer = modbus::tcpFrame(2, kSlave, modbus::Bytes{0x03, 2, 0, 8});
    const auto now = modbus::Stamp::now();
    capture.frame({x, now, modbus::Direction::Sent, modbus::FrameNote::Reply, request});
    for (uint64_t i = 0; i < kCopies; ++i) {
        capture.frame(
            {x, now, modbus::Direction::Received, modbus::FrameNote::LateReplySkipped, late});
    }
    capture.frame({x, now, modbus::Direction::Received, modbus::FrameNote::Reply, answer});
    const modbus::RequestResult result(modbus::Response{{8}, std::nullopt});
    capture.outcome({x, now, result, true});

    const auto records = buffer->after(0);
    // At least the request, the gap record and the answer; with fewer, the subtractions of 2 and 3
    // from the unsigned size below would be wrong.
    ASSERT_GE(records.size(), 3U);
    EXPECT_LT(records.size(), kCopies / 10) << "the try held every copy";
    EXPECT_EQ(records.front()->bytes, request);
    EXPECT_EQ(records.back()->bytes, answer);
    EXPECT_EQ(records.back()->outcome, "answer");
    const TrafficRecord& gap = *records[records.size() - 2];
    ASSERT_EQ(gap.event, TrafficEvent::FramesNotKept);
    // Three records are not copies: the request, the gap and the answer. If 10 records came back,
    // 7 copies were kept and the gap would have to count 9993.
    const uint64_t keptCopies = records.size() - 3;
    EXPECT_EQ(gap.framesNotKept + keptCopies, kCopies);
    EXPECT_EQ(summarize(gap),
              std::to_string(gap.framesNotKept) + " more frames received, not kept");
    // The gap is marked as failed although the try itself ended with an answer.
    EXPECT_TRUE(gap.failed);
}

TEST_F(TrafficCaptureTest, OriginScopesNestAndBelongToTheirThread) {
    {
        const TrafficOriginScope outer("outer");
        {
            const TrafficOriginScope inner("inner");
            EXPECT_EQ(currentTrafficOrigin(), "inner");
            // The thread starts and ends while "inner" is in force here and still sees no origin:
            // a new thread inherits none, and code that starts one has to open a scope in it.
            std::thread([] { EXPECT_EQ(currentTrafficOrigin(), ""); }).join();
        }
        EXPECT_EQ(currentTrafficOrigin(), "outer");
    }
    EXPECT_EQ(currentTrafficOrigin(), "");
}

TEST(TrafficOutcomeText, OutcomesInAFewWords) {
    struct Case {
        modbus::RequestResult result;
        std::string text;
    };
    // An exception gives its code and name. NoReply and CrcMismatch have fixed texts that ignore
    // the message, the first with the time-out passed in; Timeout, CutShort and Framing keep the
    // message behind a prefix, which the last two share.
    const std::vector<Case> cases = {
        {modbus::Response{{1}, std::nullopt}, "answer"},
        {modbus::Response{{}, modbus::ExceptionCode::ServerBusy}, "exception 6: server busy"},
        {modbus::Response{{}, modbus::ExceptionCode::IllegalDataAddress},
         "exception 2: illegal data address"},
        // The outcome follows the kind, whatever the message says.
        {modbus::Error{modbus::ErrorKind::NoReply, "silent"}, "time-out after 0.5 s"},
        {modbus::Error{modbus::ErrorKind::CrcMismatch, "checksum differs"}, "CRC mismatch"},
        {modbus::Error{modbus::ErrorKind::Timeout, "no reply: cannot send within 0.5 s"},
         "TimeoutError: no reply: cannot send within 0.5 s"},
        {modbus::Error{modbus::ErrorKind::CutShort, "reply cut short: 3 of 27 bytes"},
         "FramingError: reply cut short: 3 of 27 bytes"},
        {modbus::Error{modbus::ErrorKind::Framing, "reply from unit 7, expected 42"},
         "FramingError: reply from unit 7, expected 42"},
    };
    constexpr double kTimeoutS = 0.5;
    for (const Case& c : cases)
        EXPECT_EQ(outcomeText(c.result, kTimeoutS), c.text);
}

}  // namespace
}  // namespace nivo
