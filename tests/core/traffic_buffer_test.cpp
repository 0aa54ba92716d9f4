// The bounded traffic buffer and the texts made from a record, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_capture.h"
#include "core/traffic/traffic_summary.h"
#include "modbus/frame_codec.h"
#include "station/register_map.h"
#include "tests/support/utc_zone.h"

namespace nivo {
namespace {

using modbus::Transport;

constexpr uint8_t kUnit = 42;

std::vector<TrafficRecord> numbered(int from, int to) {
    std::vector<TrafficRecord> out;
    for (int i = from; i <= to; ++i) {
        TrafficRecord r;
        r.exchange = static_cast<uint64_t>(i);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<uint64_t> exchanges(const std::vector<TrafficRecordPtr>& rs) {
    std::vector<uint64_t> out;
    for (const auto& r : rs)
        out.push_back(r->exchange);
    return out;
}

TEST(TrafficBufferTest, KeepsTheNewestRecordsInOrderOnceFull) {
    constexpr size_t kCapacity = 5;
    TrafficBuffer buffer(kCapacity);
    buffer.append(numbered(1, 3));
    buffer.append(numbered(4, 12));
    EXPECT_EQ(buffer.size(), kCapacity);
    const auto all = buffer.after(0);
    EXPECT_EQ(exchanges(all), (std::vector<uint64_t>{8, 9, 10, 11, 12}));
    // Sequence numbers count every record ever appended.
    EXPECT_EQ(all.front()->seq, 8U);
    EXPECT_EQ(all.back()->seq, 12U);
    // After a record still kept: only the newer ones; after one pushed out: all that are kept.
    EXPECT_EQ(exchanges(buffer.after(10)), (std::vector<uint64_t>{11, 12}));
    EXPECT_EQ(exchanges(buffer.after(2)), exchanges(all));
    EXPECT_TRUE(buffer.after(12).empty());
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0U);
    buffer.append(numbered(13, 13));
    EXPECT_EQ(buffer.after(12).size(), 1U);
}

TEST(TrafficBufferTest, WritersOnManyThreadsLoseNothingAndNumberEveryRecordOnce) {
    constexpr int kThreads = 4;
    constexpr int kBatches = 250;
    constexpr int kPerBatch = 4;
    TrafficBuffer buffer;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&buffer] {
            for (int b = 0; b < kBatches; ++b)
                buffer.append(numbered(1, kPerBatch));
        });
    }
    for (auto& w : writers)
        w.join();
    const auto all = buffer.after(0);
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kBatches * kPerBatch));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i]->seq, i + 1);
}

modbus::Bytes pduOf(const std::variant<modbus::EncodedRequest, modbus::Error>& built) {
    return std::get<modbus::EncodedRequest>(built).pdu;
}

modbus::Bytes writePdu(uint16_t start, std::vector<uint16_t> words) {
    return pduOf(modbus::encodeRequest(modbus::writeMultipleRegisters(start, words)));
}

modbus::Bytes readReplyPdu(std::vector<uint16_t> words) {
    modbus::Bytes pdu{modbus::kFnReadHoldingRegisters, static_cast<uint8_t>(words.size() * 2)};
    for (uint16_t w : words) {
        pdu.push_back(static_cast<uint8_t>(w >> 8));
        pdu.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return pdu;
}

TrafficRecord frameRecord(TrafficKind kind, Transport transport, const modbus::Bytes& pdu,
                          uint16_t start = 0) {
    TrafficRecord r;
    r.kind = kind;
    r.transport = transport;
    r.start = start;
    constexpr uint16_t kTransaction = 7;
    r.bytes = transport == Transport::Rtu ? modbus::rtuFrame(kUnit, pdu)
                                          : modbus::tcpFrame(kTransaction, kUnit, pdu);
    return r;
}

struct SummaryCase {
    const char* name;
    TrafficKind kind;
    modbus::Bytes pdu;
    uint16_t start;
    std::string summary;
    std::string tcpSummary = {};  // where TCP's differs (a frame's size)
};

TEST(TrafficSummaryTest, FramesAreDescribedInTheStationsWordsOnBothTransports) {
    using station::kConfigApplyCode;
    const std::vector<SummaryCase> cases = {
        {"measurement read", TrafficKind::Sent,
         pduOf(modbus::encodeRequest(modbus::readHoldingRegisters(0, 11))), 0,
         "Read measurement block 0\u201310"},
        {"firmware read", TrafficKind::Sent,
         pduOf(modbus::encodeRequest(modbus::readHoldingRegisters(51, 1))), 0,
         "Read firmware version (51)"},
        {"scan probe", TrafficKind::Sent,
         pduOf(modbus::encodeRequest(modbus::readHoldingRegisters(0, 1))), 0, "Read register 0"},
        {"night sleep", TrafficKind::Sent, writePdu(48, {1}), 0,
         "Write Night Sleep ON: 1 \u2192 48"},
        {"modbus only", TrafficKind::Sent, writePdu(43, {100, 0xA5C1}), 0,
         "Write Modbus Only: 100, apply \u2192 43\u201344"},
        {"modbus config", TrafficKind::Sent, writePdu(40, {42, 19200, 4, 100, kConfigApplyCode}), 0,
         "Modbus Config: 42, 19200, 8-E-1, 100, apply \u2192 40\u201344"},
        {"manual norm apply", TrafficKind::Sent, writePdu(44, {0xA5C4}), 0,
         "Manual normalization: apply \u2192 44"},
        {"manual norm value", TrafficKind::Sent, writePdu(7, {0xFFFB}), 0,
         "Manual normalization Soiled: -5 \u2192 7"},
        {"auto-norm result", TrafficKind::Received, readReplyPdu({3}), 46,
         "Auto-normalization result 3: not enough sunlight"},
        {"firmware reply", TrafficKind::Received, readReplyPdu({40}), 51, "Firmware version 40"},
        {"measurement reply", TrafficKind::Received,
         readReplyPdu({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 0,
         "Measurement block 0\u201310: 1 2 3 4 5 6 7 8 9 10 11"},
        {"exception", TrafficKind::Received, {0x83, 6}, 0, "Exception 6: server busy"},
        {"write echo",
         TrafficKind::Received,
         {0x10, 0, 48, 0, 1},
         0,
         "Write acknowledged \u2192 48"},
        // RTU: unit, function and CRC; TCP: the MBAP header and the function.
        {"unknown function",
         TrafficKind::Received,
         {0x2B},
         0,
         "Unreadable frame (4 bytes)",
         "Unreadable frame (8 bytes)"},
    };
    for (const SummaryCase& c : cases) {
        for (Transport t : {Transport::Rtu, Transport::Tcp}) {
            SCOPED_TRACE(std::string(c.name) + (t == Transport::Rtu ? " rtu" : " tcp"));
            const TrafficRecord r = frameRecord(c.kind, t, c.pdu, c.start);
            const bool tcpOwn = t == Transport::Tcp && !c.tcpSummary.empty();
            EXPECT_EQ(summarize(r), tcpOwn ? c.tcpSummary : c.summary);
            EXPECT_EQ(unitText(r), "42");
            char fn[3];
            std::snprintf(fn, sizeof fn, "%02X", c.pdu[0]);
            EXPECT_EQ(functionText(r), fn);
        }
    }
}

TEST(TrafficSummaryTest, FramesThatFailEveryCheckAreStillShownWithTheirBytes) {
    TrafficRecord r;
    r.kind = TrafficKind::Received;
    r.transport = Transport::Rtu;
    r.bytes = {0xFF};
    EXPECT_EQ(summarize(r), "Unreadable frame (1 bytes)");
    EXPECT_EQ(hexText(r.bytes), "FF");
    EXPECT_EQ(functionText(r), "");
    r.bytes = {};
    EXPECT_EQ(unitText(r), "");
    r.note = modbus::FrameNote::Discarded;
    r.bytes = {0x00, 0xAB, 0x10};
    EXPECT_EQ(summarize(r), "Discarded 3 bytes");
    EXPECT_EQ(hexText(r.bytes), "00 AB 10");
}

TEST(TrafficSummaryTest, OutcomesInAFewWords) {
    struct Case {
        modbus::RequestResult result;
        std::string text;
    };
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

// One literal line, its CRC worked out apart from our codec; in UTC, so the time is fixed too.
TEST(TrafficSummaryTest, ALineHoldsEveryColumnAndTheFullTime) {
    const test::UtcZone utc;
    TrafficRecord r = frameRecord(TrafficKind::Sent, Transport::Rtu, writePdu(48, {1}));
    r.origin = "Night Sleep ON";
    r.outcome = "answer";
    r.wallUs = 1'700'000'000'123'456;
    EXPECT_EQ(lineText(r),
              "2023-11-14 22:13:20.123 | Night Sleep ON | sent | 42 | 10 | "
              "Write Night Sleep ON: 1 \u2192 48 | 2A 10 00 30 00 01 02 00 01 88 91 | answer");
    EXPECT_EQ(timeText(r.wallUs, false), "22:13:20.123");
}

}  // namespace
}  // namespace nivo
