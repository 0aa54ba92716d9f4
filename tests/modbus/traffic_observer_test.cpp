// What a client tells its traffic observer, against the simulator over a real serial line and a
// real socket: every frame as it went over the wire, what the client made of received bytes, and
// each try's outcome, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "modbus/frame_codec.h"
#include "modbus/traffic_observer.h"
#include "sim/station.h"
#include "tests/support/modbus_logged_frame.h"
#include "tests/support/serial_pair.h"

namespace nivo::test {
namespace {

using modbus::Direction;
using modbus::FrameNote;

constexpr int kUnit = 42;
// A reply to a read of this many registers has a PDU of 2 + 2 * 11 = 24 bytes (function code, byte
// count, the words), which the size checks below count on.
constexpr uint16_t kBlockCount = 11;
constexpr uint16_t kNightSleep = 48;
constexpr modbus::Seconds kTimeout{0.3};
// Longer than kTimeout, so the first request has given up (300 ms) before its reply comes. On TCP
// the next request goes out straight away and waits until about 600 ms, so a reply at 450 ms falls
// inside that second wait.
constexpr auto kLate = std::chrono::milliseconds(450);
// RTU: the late reply must land inside the settle window after the time-out; widened from its
// 0.2 s so that a slow machine (or a race detector) still sees it well inside.
constexpr modbus::Seconds kSettleWindow{0.8};
constexpr modbus::ExceptionCode kBusy = modbus::ExceptionCode::ServerBusy;

// One report, flattened: "sent", "received", "late", "discarded", "outcome", "reconnect".
struct Seen {
    std::string what;
    // The same for all tries of one request, different between requests; attempt tells the tries
    // apart.
    uint64_t exchange = 0;
    // Counts from 1; it stays 0 in the outcome of a request refused before its first try.
    int attempt = 0;
    // A copy of the frame, so it can be compared after the callback has returned; empty for
    // outcomes and reconnects.
    modbus::Bytes bytes;
    // For an outcome, whether the try was answered; for a reconnect, whether it succeeded. Frames
    // leave it false.
    bool answered = false;
    bool final = false;
    std::string error;  // the raised error's message, or the exception code as text
    // Ticks of the event's monotonic time, used only to compare the order of two reports.
    int64_t monoNs = 0;
};

// Turns each callback into one Seen and keeps them in the order they came. The mutex guards seen_,
// so a callback and take() may run on different threads.
class Recorder final : public modbus::TrafficObserver {
public:
    void frame(const modbus::FrameEvent& e) override {
        // Later checks overwrite earlier ones, so a note wins over the direction: bytes that came
        // in and were thrown away end as "discarded", not "received".
        std::string what = "received";
        if (e.direction == Direction::Sent) what = "sent";
        if (e.note == FrameNote::LateReplySkipped) what = "late";
        if (e.note == FrameNote::Discarded) what = "discarded";
        add({what,
             e.exchange.id,
             e.exchange.attempt,
             {e.bytes.begin(), e.bytes.end()},
             false,
             false,
             "",
             e.time.mono.time_since_epoch().count()});
    }
    void outcome(const modbus::OutcomeEvent& e) override {
        // Stays empty for a normal answer. A raised error gives its message, an exception response
        // its code in decimal, so a busy station gives "6".
        std::string error;
        if (e.result.raised()) error = e.result.error().message;
        if (e.result.errorResponse())
            error = std::to_string(modbus::codeNumber(*e.result.response().exceptionCode));
        add({"outcome",
             e.exchange.id,
             e.exchange.attempt,
             {},
             e.result.answered(),
             e.final,
             error,
             e.time.mono.time_since_epoch().count()});
    }
    void reconnect(const modbus::ReconnectEvent& e) override {
        add({"reconnect",
             e.exchange.id,
             e.exchange.attempt,
             {},
             !e.failure,
             false,
             "",
             e.time.mono.time_since_epoch().count()});
    }
    std::vector<Seen> take() {
        std::lock_guard lock(mutex_);
        // Moves the list out and leaves an empty one in a single step under the lock, so each
        // report is handed out once and a second call returns only what came since.
        return std::exchange(seen_, {});
    }
    // Reduces reports to their sequence of kinds. The tests assert on this first, because a
    // matching sequence also proves that the fixed indices they use afterwards exist.
    [[nodiscard]] static std::vector<std::string> kinds(const std::vector<Seen>& seen) {
        std::vector<std::string> out;
        for (const Seen& s : seen)
            out.push_back(s.what);
        return out;
    }

private:
    void add(Seen s) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(s));
    }
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

enum class Link { Rtu, Tcp };

// Members are destroyed in reverse order: the client goes first, then the station, and the hold on
// the serial line last. Moving hold below station would release the line while the station still
// serves it.
struct Rig {
    PairHold hold;  // the serial line the test's, for as long as the station serves it
    sim::Station station;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<modbus::ModbusClient> client;
};

// Builds a station and an open client joined by the given link, with a Recorder attached. Returns
// null when the line can't be served, the station can't listen or the client can't open, so each
// test checks the result before using it. keepOpen matters for TCP only.
std::unique_ptr<Rig> rig(Link link, int retries, bool keepOpen = true) {
    auto r = std::make_unique<Rig>();
    if (link == Link::Rtu) {
        modbus::SerialSettings s;
        s.port = serveOverSerial(r->station, r->hold);
        s.responseTimeout = kTimeout;
        s.retries = retries;
        s.settleWindow = kSettleWindow;
        if (s.port.empty()) return nullptr;
        r->client = modbus::makeSerialClient(s);
    } else {
        modbus::TcpSettings s;
        s.host = "127.0.0.1";
        s.port = r->station.listenTcp();
        s.timeout = kTimeout;
        s.retries = retries;
        s.keepOpenAfterFailure = keepOpen;
        if (s.port == 0) return nullptr;
        r->client = modbus::makeTcpClient(s);
    }
    // Set before open(), so the observer is in place for whatever the client does from then on.
    r->client->setTrafficObserver(r->recorder);
    if (!r->client->open()) return nullptr;
    return r;
}

// The PDU a frame carries, without its RTU unit id and CRC or its TCP MBAP header.
modbus::Bytes pduOf(Link link, const modbus::Bytes& frame) {
    // Takes one unit id byte off the front and the two CRC bytes off the end: an 11-register reply
    // of 27 bytes leaves 24. The frame must be at least that long, or the range would run
    // backwards.
    if (link == Link::Rtu) return {frame.begin() + 1, frame.end() - modbus::kRtuCrcSize};
    return {frame.begin() + modbus::kMbapSize, frame.end()};
}

class TrafficObserverTest : public ::testing::TestWithParam<Link> {};

// The expected bytes come from the station's own log, so the client's report is checked against
// what reached the other end.
TEST_P(TrafficObserverTest, ReportsEachFrameAsTheStationSawItThenTheOutcome) {
    auto r = rig(GetParam(), 0);
    ASSERT_TRUE(r);
    const std::vector<uint16_t> on{1};
    ASSERT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit).answered());
    ASSERT_TRUE(
        r->client->request(modbus::writeMultipleRegisters(kNightSleep, on), kUnit).answered());

    const std::vector<Seen> seen = r->recorder->take();
    ASSERT_EQ(Recorder::kinds(seen), (std::vector<std::string>{"sent", "received", "outcome",
                                                               "sent", "received", "outcome"}));
    const auto log = r->station.requests();
    ASSERT_EQ(log.size(), 2U);
    for (size_t i = 0; i < log.size(); ++i) {
        // Each request makes three reports, so request i has its sent frame at 3 * i, the reply at
        // 3 * i + 1 and the outcome at 3 * i + 2.
        const Seen& sent = seen[3 * i];
        EXPECT_EQ(sent.bytes, loggedFrame(log[i], GetParam() == Link::Rtu));
        EXPECT_EQ(sent.attempt, 1);
        const Seen& reply = seen[3 * i + 1];
        EXPECT_EQ(reply.exchange, sent.exchange);
        // Equal times are allowed, since two events may fall on the same clock tick.
        EXPECT_LE(sent.monoNs, reply.monoNs);
        // The reply must repeat the request's function code, which is byte 1 of an RTU frame
        // (after the unit id) and byte 7 of a TCP frame (after the MBAP header). An exception
        // response would fail here, as it sets the code's top bit.
        EXPECT_EQ(pduOf(GetParam(), reply.bytes)[0], sent.bytes[GetParam() == Link::Rtu ? 1 : 7]);
        EXPECT_TRUE(seen[3 * i + 2].answered);
        EXPECT_TRUE(seen[3 * i + 2].final);
    }
    EXPECT_NE(seen[0].exchange, seen[3].exchange);
    // The read's reply carries the eleven words.
    EXPECT_EQ(pduOf(GetParam(), seen[1].bytes).size(), 2U + 2U * kBlockCount);
}

TEST_P(TrafficObserverTest, ExceptionResponseIsReceivedAndItsCodeIsTheOutcome) {
    auto r = rig(GetParam(), 0);
    ASSERT_TRUE(r);
    r->station.setExceptionFor(kNightSleep, kBusy);
    const std::vector<uint16_t> on{1};
    ASSERT_TRUE(
        r->client->request(modbus::writeMultipleRegisters(kNightSleep, on), kUnit).errorResponse());
    const std::vector<Seen> seen = r->recorder->take();
    ASSERT_EQ(Recorder::kinds(seen), (std::vector<std::string>{"sent", "received", "outcome"}));
    const modbus::Bytes pdu = pduOf(GetParam(), seen[1].bytes);
    // An exception PDU is two bytes: the function code with its top bit set (0x10 becomes 0x90),
    // then the exception code.
    EXPECT_EQ(pdu, (modbus::Bytes{modbus::kFnWriteMultipleRegisters | modbus::kExceptionBit,
                                  modbus::codeNumber(kBusy)}));
    EXPECT_EQ(seen[2].error, std::to_string(modbus::codeNumber(kBusy)));
}

TEST_P(TrafficObserverTest, SilentTryThenAnsweredRetryAreTwoTriesOfOneRequest) {
    // One retry allows two tries. The connection is kept open after the time-out, so on TCP no
    // "reconnect" comes between them.
    auto r = rig(GetParam(), 1);
    ASSERT_TRUE(r);
    r->station.injectFault(sim::Fault::Silent);
    ASSERT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit).answered());
    const std::vector<Seen> seen = r->recorder->take();
    ASSERT_EQ(Recorder::kinds(seen),
              (std::vector<std::string>{"sent", "outcome", "sent", "received", "outcome"}));
    EXPECT_EQ(seen[1].attempt, 1);
    // A failed try is not final while a retry is left; the last outcome below is.
    EXPECT_FALSE(seen[1].final);
    EXPECT_NE(seen[1].error.find("no reply"), std::string::npos) << seen[1].error;
    EXPECT_EQ(seen[2].attempt, 2);
    EXPECT_EQ(seen[2].exchange, seen[0].exchange);
    // The same request went out twice (RTU frames are identical; TCP takes a new transaction).
    EXPECT_EQ(pduOf(GetParam(), seen[0].bytes), pduOf(GetParam(), seen[2].bytes));
    EXPECT_TRUE(seen[4].answered && seen[4].final);
}

TEST_P(TrafficObserverTest, LateReplyIsReportedAsSkippedOrDiscardedNeverAsTheAnswer) {
    auto r = rig(GetParam(), 0);
    ASSERT_TRUE(r);
    r->station.setLateDelay(kLate);
    r->station.injectFault(sim::Fault::Late);
    EXPECT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit).raised());
    ASSERT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit).answered());
    const std::vector<Seen> seen = r->recorder->take();
    // RTU: the late reply comes while the line settles after the time-out and is dropped there;
    // TCP: it comes while the next request waits, and its transaction id gives it away.
    const std::vector<std::string> expected =
        GetParam() == Link::Rtu
            ? std::vector<std::string>{"sent", "discarded", "outcome",
                                       "sent", "received",  "outcome"}
            : std::vector<std::string>{"sent", "outcome", "sent", "late", "received", "outcome"};
    ASSERT_EQ(Recorder::kinds(seen), expected);
    // The stray frame's place in the two sequences above: before the first outcome on RTU, after
    // the second send on TCP.
    const Seen& stray = seen[GetParam() == Link::Rtu ? 1 : 3];
    EXPECT_EQ(pduOf(GetParam(), stray.bytes).size(), 2U + 2U * kBlockCount);
    EXPECT_TRUE(seen.back().answered);
}

// A frame that fails its CRC check is still reported as received, and bytes after a complete frame
// get a "discarded" report of their own. Both requests end in an error, and with no retries each
// has a single outcome.
TEST(TrafficObserverRtuTest, CrcMismatchAndTrailingBytesAreShownAsTheyArrived) {
    auto r = rig(Link::Rtu, 0);
    ASSERT_TRUE(r);
    r->station.injectFault(sim::Fault::BadCrc);
    const auto bad = r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit);
    ASSERT_TRUE(bad.raised());
    r->station.injectFault(sim::Fault::TrailingBytes);
    EXPECT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit).raised());
    const std::vector<Seen> seen = r->recorder->take();
    ASSERT_EQ(Recorder::kinds(seen),
              (std::vector<std::string>{"sent", "received", "outcome", "sent", "received",
                                        "discarded", "outcome"}));
    EXPECT_NE(seen[2].error.find("CRC mismatch"), std::string::npos) << seen[2].error;
    // The broken frame is shown whole, its wrong CRC included.
    const modbus::Bytes& frame = seen[1].bytes;
    ASSERT_EQ(frame.size(), 1U + 2U + 2U * kBlockCount + modbus::kRtuCrcSize);
    const modbus::Bytes body(frame.begin(), frame.end() - modbus::kRtuCrcSize);
    // Frames the same unit id and PDU again with a correct CRC. Everything else is equal, so a
    // difference from the received frame can lie only in the CRC.
    const modbus::Bytes rebuilt = modbus::rtuFrame(body[0], {body.begin() + 1, body.end()});
    EXPECT_NE(rebuilt, frame);
    EXPECT_FALSE(seen[5].bytes.empty());
}

TEST(TrafficObserverTcpTest, ReconnectBetweenTriesIsReported) {
    // Without keep-open the silent try's time-out closes the socket, so the retry has to connect
    // again before it can send.
    auto r = rig(Link::Tcp, 1, false);
    ASSERT_TRUE(r);
    r->station.injectFault(sim::Fault::Silent);
    ASSERT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit).answered());
    const std::vector<Seen> seen = r->recorder->take();
    ASSERT_EQ(Recorder::kinds(seen), (std::vector<std::string>{"sent", "outcome", "reconnect",
                                                               "sent", "received", "outcome"}));
    EXPECT_TRUE(seen[2].answered);  // the reconnect succeeded
    // The reconnect is counted to the try it makes possible, not to the one that failed.
    EXPECT_EQ(seen[2].attempt, 2);
}

TEST(TrafficObserverTcpTest, RefusedRequestHasAnOutcomeAndNoFrame) {
    auto r = rig(Link::Tcp, 0);
    ASSERT_TRUE(r);
    // Unit 0 is the Modbus broadcast address, which no station answers, so a read from it is
    // refused before any try and the attempt stays 0.
    EXPECT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), 0).raised());
    r->client->close();
    EXPECT_TRUE(r->client->request(modbus::readHoldingRegisters(0, kBlockCount), kUnit).raised());
    const std::vector<Seen> seen = r->recorder->take();
    ASSERT_EQ(Recorder::kinds(seen), (std::vector<std::string>{"outcome", "outcome"}));
    EXPECT_EQ(seen[0].attempt, 0);
    EXPECT_TRUE(seen[1].final);
    EXPECT_NE(seen[1].error.find("not connected"), std::string::npos);
}

TEST(TrafficObserverTcpTest, RemovedObserverHearsNothingMore) {
    auto r = rig(Link::Tcp, 0);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->client->request(modbus::readHoldingRegisters(0, 1), kUnit).answered());
    r->client->setTrafficObserver(nullptr);
    ASSERT_TRUE(r->client->request(modbus::readHoldingRegisters(0, 1), kUnit).answered());
    // The sent, received and outcome of the first request; a client still reporting would have
    // made six.
    EXPECT_EQ(r->recorder->take().size(), 3U);
}

// The default is taken when a client is made, not when it opens or sends: the first client still
// reports after the default is cleared, and the one made afterwards doesn't.
TEST(TrafficObserverTcpTest, ClientsMadeAfterADefaultIsSetReportToIt) {
    auto recorder = std::make_shared<Recorder>();
    modbus::setDefaultTrafficObserver(recorder);
    sim::Station station;
    modbus::TcpSettings s;
    s.host = "127.0.0.1";
    s.port = station.listenTcp();
    auto client = modbus::makeTcpClient(s);
    // Cleared before the first assertion, so a failing one can't leave this recorder as the
    // default for clients of later tests.
    modbus::setDefaultTrafficObserver(nullptr);
    auto unwatched = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open() && unwatched->open());
    ASSERT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), kUnit).answered());
    ASSERT_TRUE(unwatched->request(modbus::readHoldingRegisters(0, 1), kUnit).answered());
    EXPECT_EQ(Recorder::kinds(recorder->take()),
              (std::vector<std::string>{"sent", "received", "outcome"}));
}

// Runs each TEST_P above once per link. Behaviour that only one link has is tested by the plain
// TESTs, which pick their link themselves.
INSTANTIATE_TEST_SUITE_P(Links, TrafficObserverTest, ::testing::Values(Link::Rtu, Link::Tcp),
                         [](const auto& info) { return info.param == Link::Rtu ? "Rtu" : "Tcp"; });

}  // namespace
}  // namespace nivo::test
