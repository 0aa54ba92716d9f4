// The texts made from a traffic record: what a frame asks or answers in the station's words, its
// bytes, its time and the whole line, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/traffic/traffic_summary.h"
#include "modbus/frame_codec.h"
#include "station/register_map.h"
#include "tests/support/utc_zone.h"

namespace nivo {
namespace {

using modbus::Transport;

// Builds traffic records by hand and compares the exact texts made from them. A PDU comes from the
// codec's request builders or is put together byte by byte, frameRecord wraps it into an RTU or
// TCP frame, and the record then goes to summarize, unitText and functionText. The table test
// sends its cases through both transports, since the wording should depend on the PDU and not on
// the wrapping. The other tests fill in the record's fields themselves, for bytes that are no
// frame and for the complete line.
constexpr uint8_t kUnit = 42;

// Throws std::bad_variant_access if the builder refused the request, so a badly made case fails
// the test instead of comparing text for an empty PDU.
modbus::Bytes pduOf(const std::variant<modbus::EncodedRequest, modbus::Error>& built) {
    return std::get<modbus::EncodedRequest>(built).pdu;
}

modbus::Bytes writePdu(uint16_t start, std::vector<uint16_t> words) {
    return pduOf(modbus::encodeRequest(modbus::writeMultipleRegisters(start, words)));
}

// Builds the reply by hand: function, byte count, then each word high byte first. The word 40
// becomes 00 28, and 11 words give a count of 22. The count is a single byte, so at most 127 words
// fit.
modbus::Bytes readReplyPdu(std::vector<uint16_t> words) {
    modbus::Bytes pdu{modbus::kFnReadHoldingRegisters, static_cast<uint8_t>(words.size() * 2)};
    for (uint16_t w : words) {
        pdu.push_back(static_cast<uint8_t>(w >> 8));
        pdu.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return pdu;
}

// A read reply carries no register address, so the record's start has to supply it: the word 3
// reads as an auto-normalization result only because start is 46. Writes and read requests leave
// it at 0, as their address is in the frame.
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

// The PDU must hold at least its function byte, because the test reads pdu[0] to work out the
// expected function text.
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
    // Words can stand for signed values: 0xFFFB is 65531, and 65531 - 65536 gives the -5 expected
    // for Soiled.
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
            // An empty tcpSummary means that both transports share one text.
            const bool tcpOwn = t == Transport::Tcp && !c.tcpSummary.empty();
            EXPECT_EQ(summarize(r), tcpOwn ? c.tcpSummary : c.summary);
            EXPECT_EQ(unitText(r), "42");
            char fn[3];
            // An exception keeps its high bit here, so 0x83 is expected as "83" and not as the
            // "03" of the request it answers.
            std::snprintf(fn, sizeof fn, "%02X", c.pdu[0]);
            EXPECT_EQ(functionText(r), fn);
        }
    }
}

TEST(TrafficSummaryTest, FramesThatFailEveryCheckAreStillShownWithTheirBytes) {
    TrafficRecord r;
    r.kind = TrafficKind::Received;
    r.transport = Transport::Rtu;
    // One byte is too short to hold a function code, hence the empty function text below.
    r.bytes = {0xFF};
    EXPECT_EQ(summarize(r), "Unreadable frame (1 bytes)");
    EXPECT_EQ(hexText(r.bytes), "FF");
    EXPECT_EQ(functionText(r), "");
    // With no bytes there isn't even a unit to show, and the text is empty.
    r.bytes = {};
    EXPECT_EQ(unitText(r), "");
    // The note decides the summary: these bytes are only counted, not read as unit 0 with function
    // AB.
    r.note = modbus::FrameNote::Discarded;
    r.bytes = {0x00, 0xAB, 0x10};
    EXPECT_EQ(summarize(r), "Discarded 3 bytes");
    EXPECT_EQ(hexText(r.bytes), "00 AB 10");
}

// One literal line, its CRC worked out apart from our codec; in UTC, so the time is fixed too.
TEST(TrafficSummaryTest, ALineHoldsEveryColumnAndTheFullTime) {
    // Has to stay alive until the last time text is made, as the expected hours hold only in UTC.
    const test::UtcZone utc;
    // In the expected bytes 2A is unit 42, 10 the function, 00 30 register 48, 00 01 the word
    // count, 02 the byte count, 00 01 the value and 88 91 the CRC.
    TrafficRecord r = frameRecord(TrafficKind::Sent, Transport::Rtu, writePdu(48, {1}));
    r.origin = "Night Sleep ON";
    r.outcome = "answer";
    // Microseconds since 1970: the last six digits, 123456, appear as .123 in the line.
    r.wallUs = 1'700'000'000'123'456;
    EXPECT_EQ(lineText(r),
              "2023-11-14 22:13:20.123 | Night Sleep ON | sent | 42 | 10 | "
              "Write Night Sleep ON: 1 \u2192 48 | 2A 10 00 30 00 01 02 00 01 88 91 | answer");
    EXPECT_EQ(timeText(r.wallUs, false), "22:13:20.123");
}

}  // namespace
}  // namespace nivo
