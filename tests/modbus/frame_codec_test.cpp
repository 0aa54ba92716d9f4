// Frames checked against bytes from independent sources: the read request of the Modbus
// serial-line guide (01 03 00 00 00 0A C5 CD, and its 11 03 00 6B 00 03 76 87 example), the rest
// produced by pymodbus 3.0's RTU and socket framers and written down here.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "modbus/frame_codec.h"

namespace nivo::modbus {
namespace {

// One request with the bytes it must become. The same row checks both framings, since they wrap
// the same PDU.
struct KnownRequest {
    const char* name;
    uint8_t unit;
    uint16_t start;
    std::vector<uint16_t> words;  // empty: a read of `count`
    uint16_t count;
    // Goes into the TCP frame only; an RTU frame has no place for it.
    uint16_t transaction;
    Bytes rtu;
    Bytes tcp;  // empty when no TCP frame was recorded
};

// The RTU bytes are unit, PDU and a CRC with its low byte first. The TCP bytes put a 7-byte header
// before the PDU: transaction, protocol 0, length, unit. The length counts the unit id and the
// PDU, so a read has 1 + 5 = 6 and the one-register write 1 + 8 = 9.
const std::vector<KnownRequest> kKnownRequests = {
    {"ReadTenFromUnit1",
     1,
     0,
     {},
     10,
     1,
     {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD},
     {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}},
    {"GuideExampleUnit17",
     0x11,
     0x006B,
     {},
     3,
     0,
     {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87},
     {}},
    {"ReadMeasurementBlock",
     42,
     0,
     {},
     11,
     2,
     {0x2A, 0x03, 0x00, 0x00, 0x00, 0x0B, 0x02, 0x16},
     {0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x2A, 0x03, 0x00, 0x00, 0x00, 0x0B}},
    {"ReadFromUnit255",
     255,
     51,
     {},
     1,
     3,
     {0xFF, 0x03, 0x00, 0x33, 0x00, 0x01, 0x61, 0xDB},
     {0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x33, 0x00, 0x01}},
    {"ReadMaximumFromUnit250",
     250,
     0x1234,
     {},
     125,
     4,
     {0xFA, 0x03, 0x12, 0x34, 0x00, 0x7D, 0xD4, 0xD6},
     {0x00, 0x04, 0x00, 0x00, 0x00, 0x06, 0xFA, 0x03, 0x12, 0x34, 0x00, 0x7D}},
    {"WriteOneRegister",
     42,
     48,
     {1},
     1,
     5,
     {0x2A, 0x10, 0x00, 0x30, 0x00, 0x01, 0x02, 0x00, 0x01, 0x88, 0x91},
     {0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x2A, 0x10, 0x00, 0x30, 0x00, 0x01, 0x02, 0x00, 0x01}},
    {"WriteThreeRegisters",
     7,
     40,
     {0x1234, 0xABCD, 0x0000},
     3,
     6,
     {0x07, 0x10, 0x00, 0x28, 0x00, 0x03, 0x06, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00, 0x6C, 0xAB},
     {0x00, 0x06, 0x00, 0x00, 0x00, 0x0D, 0x07, 0x10, 0x00, 0x28, 0x00, 0x03, 0x06, 0x12, 0x34,
      0xAB, 0xCD, 0x00, 0x00}},
};

class KnownRequestTest : public ::testing::TestWithParam<KnownRequest> {};

TEST_P(KnownRequestTest, FramesMatchIndependentBytes) {
    const KnownRequest& k = GetParam();
    // Empty words select a read, so this table cannot hold a write of nothing. For a write row the
    // count comes from the words, and the row's `count` is not used.
    const auto built = k.words.empty() ? encodeRequest(readHoldingRegisters(k.start, k.count))
                                       : encodeRequest(writeMultipleRegisters(k.start, k.words));
    // std::get throws on the wrong alternative, so a refused request has to stop the test here.
    ASSERT_TRUE(std::holds_alternative<EncodedRequest>(built));
    const EncodedRequest& req = std::get<EncodedRequest>(built);

    EXPECT_EQ(rtuFrame(k.unit, req.pdu), k.rtu);
    if (!k.tcp.empty()) {
        EXPECT_EQ(tcpFrame(k.transaction, k.unit, req.pdu), k.tcp);
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Codec, KnownRequestTest, ::testing::ValuesIn(kKnownRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// A request and the RTU reply an independent framer made for it, with what it must decode to.
struct KnownReply {
    const char* name;
    EncodedRequest request;
    uint8_t unit;
    Bytes frame;
    std::vector<uint16_t> words;
    // Set only for an exception reply, which carries no words.
    std::optional<ExceptionCode> exception;
};

// For requests that are meant to be valid: if the encoder refuses, std::get throws and the test
// fails at once.
EncodedRequest read(uint16_t start, uint16_t count) {
    return std::get<EncodedRequest>(encodeRequest(readHoldingRegisters(start, count)));
}
EncodedRequest write(uint16_t start, std::vector<uint16_t> words) {
    return std::get<EncodedRequest>(encodeRequest(writeMultipleRegisters(start, words)));
}

TEST(KnownReplyTest, DecodesIndependentReplies) {
    // The write's reply echoes start and count, so it decodes to no words. In the exception reply,
    // 0x83 is the read function 0x03 with the top bit set, followed by code 2.
    const std::vector<KnownReply> replies = {
        {"TwoWords",
         read(0, 2),
         42,
         {0x2A, 0x03, 0x04, 0x01, 0x02, 0xFF, 0xFF, 0xC0, 0xBD},
         {0x0102, 0xFFFF},
         std::nullopt},
        {"WriteEcho",
         write(48, {1}),
         42,
         {0x2A, 0x10, 0x00, 0x30, 0x00, 0x01, 0x07, 0xDD},
         {},
         std::nullopt},
        {"IllegalAddress",
         read(0, 2),
         42,
         {0x2A, 0x83, 0x02, 0xB0, 0xF9},
         {},
         ExceptionCode::IllegalDataAddress},
    };
    for (const KnownReply& k : replies) {
        SCOPED_TRACE(k.name);
        const RequestResult r = parseRtuReply(k.request, k.unit, k.frame);
        // An exception reply is still a valid response from the station, so it must not count as
        // raised. The error text is evaluated only when the assertion fails.
        ASSERT_FALSE(r.raised()) << r.error().message;
        EXPECT_EQ(r.response().registers, k.words);
        EXPECT_EQ(r.response().exceptionCode, k.exception);
        // The length worked out from the head must match the real frame: 3 + 4 + 2 = 9 bytes for
        // two words, 8 for the write echo, 5 for the exception.
        EXPECT_EQ(rtuReplyLength(k.frame), k.frame.size());
    }
}

// Replies that must never be believed, each with one thing wrong. CRCs are recomputed where the
// fault is elsewhere, so that each check is reached on its own.
TEST(ReplyCheckTest, RejectsEachKindOfMismatch) {
    const EncodedRequest twoWords = read(0, 2);
    const EncodedRequest writeOne = write(48, {1});
    const Bytes good = {0x2A, 0x03, 0x04, 0x01, 0x02, 0xFF, 0xFF, 0xC0, 0xBD};
    Bytes badCrc = good;
    // One flipped bit in the CRC leaves length and content as they were, so only the CRC check can
    // refuse this frame.
    badCrc.back() ^= 0x01;
    struct Case {
        const char* name;
        // A reference, so the request must outlive the table. Use a named local as the rows below
        // do; a temporary would dangle once the row is copied into the vector.
        const EncodedRequest& request;
        Bytes frame;
        ErrorKind kind = ErrorKind::Framing;
    };
    // FewerWords agrees with itself (byte count 2, two bytes) and is wrong only against the
    // request for two words, while ByteCountDisagreesWithData announces 4 bytes and carries 2.
    // 0x90 is an exception to the write function 0x10, which was not asked.
    const std::vector<Case> cases = {
        {"BadCrc", twoWords, badCrc, ErrorKind::CrcMismatch},
        {"OtherUnit", twoWords, rtuFrame(43, Bytes{0x03, 0x04, 0x01, 0x02, 0xFF, 0xFF})},
        {"OtherFunction", twoWords, rtuFrame(42, Bytes{0x04, 0x04, 0x01, 0x02, 0xFF, 0xFF})},
        {"FewerWords", twoWords, rtuFrame(42, Bytes{0x03, 0x02, 0x01, 0x02})},
        {"ByteCountDisagreesWithData", twoWords, rtuFrame(42, Bytes{0x03, 0x04, 0x01, 0x02})},
        {"ExceptionForOtherFunction", twoWords, rtuFrame(42, Bytes{0x90, 0x02})},
        {"ExceptionTooLong", twoWords, rtuFrame(42, Bytes{0x83, 0x02, 0x00})},
        {"WriteEchoOtherStart", writeOne, rtuFrame(42, Bytes{0x10, 0x00, 0x31, 0x00, 0x01})},
        {"WriteEchoOtherCount", writeOne, rtuFrame(42, Bytes{0x10, 0x00, 0x30, 0x00, 0x02})},
        {"TooShort", twoWords, Bytes{0x2A, 0x03, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RequestResult r = parseRtuReply(c.request, 42, c.frame);
        ASSERT_TRUE(r.raised());
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_FALSE(r.error().message.empty());
    }
}

TEST(ReplyLengthTest, KnownOnlyOnceTheHeadTellsIt) {
    EXPECT_EQ(rtuReplyLength(Bytes{0x2A}), std::nullopt);
    EXPECT_EQ(rtuReplyLength(Bytes{0x2A, 0x03}), std::nullopt);
    // Unit, function and byte count make 3 bytes, the data 0x16 = 22, the CRC 2: 27. A normal read
    // reply needs its third byte before the length is known.
    EXPECT_EQ(rtuReplyLength(Bytes{0x2A, 0x03, 0x16}), 27U);  // 11 words
    // Exception and write replies have a fixed size, so the function byte is enough: 5 is unit,
    // function, code and CRC; 8 has start and count in place of the code.
    EXPECT_EQ(rtuReplyLength(Bytes{0x2A, 0x83}), 5U);
    EXPECT_EQ(rtuReplyLength(Bytes{0x2A, 0x10}), 8U);
    // The length of a reply with a function the codec does not know stays unknown, however many
    // bytes have come.
    EXPECT_EQ(rtuReplyLength(Bytes{0x2A, 0x07, 0x00}), std::nullopt);
    // Worked out from the request instead, so the size of a normal reply is known before its first
    // byte arrives.
    EXPECT_EQ(rtuReplySize(read(0, 11)), 27U);
    EXPECT_EQ(rtuReplySize(write(48, {1, 2})), 8U);
}

TEST(MbapTest, LengthMustFrameAPdu) {
    const Bytes header = {0x12, 0x34, 0x00, 0x00, 0x00, 0x07, 0xFF};
    // The span has a fixed extent, so it must be given exactly kMbapSize bytes. The unit id is the
    // header's last byte, though the length field already counts it.
    const Mbap h = parseMbap(std::span<const uint8_t, kMbapSize>(header.data(), kMbapSize));
    EXPECT_EQ(h.transaction, 0x1234);
    EXPECT_EQ(h.protocol, 0);
    EXPECT_EQ(h.length, 7);
    EXPECT_EQ(h.unit, 0xFF);

    // Unit id plus an exception PDU at least; unit id plus 253 PDU bytes at most.
    for (const auto& [length, plausible] : std::vector<std::pair<uint16_t, bool>>{
             {0, false}, {2, false}, {3, true}, {254, true}, {255, false}, {0xFFFF, false}}) {
        EXPECT_EQ(mbapLengthPlausible(Mbap{1, 0, length, 1}), plausible) << length;
    }
}

TEST(RequestLimitsTest, OutOfRangeCountsAndUnitsAreRefused) {
    EXPECT_TRUE(std::holds_alternative<Error>(encodeRequest(readHoldingRegisters(0, 0))));
    EXPECT_TRUE(std::holds_alternative<EncodedRequest>(
        encodeRequest(readHoldingRegisters(0, kMaxReadCount))));
    EXPECT_TRUE(
        std::holds_alternative<Error>(encodeRequest(readHoldingRegisters(0, kMaxReadCount + 1))));
    EXPECT_TRUE(std::holds_alternative<Error>(encodeRequest(writeMultipleRegisters(0, {}))));
    // Only the number of words matters here, so they are all zero. Each limit is tried at its last
    // good value and one past it.
    const std::vector<uint16_t> most(kMaxWriteCount, 0);
    const std::vector<uint16_t> tooMany(kMaxWriteCount + 1, 0);
    EXPECT_TRUE(
        std::holds_alternative<EncodedRequest>(encodeRequest(writeMultipleRegisters(0, most))));
    EXPECT_EQ(std::get<Error>(encodeRequest(writeMultipleRegisters(0, tooMany))).kind,
              ErrorKind::InvalidArgument);

    // The encoder takes no unit id, so the range is checked separately. 1000 cut to a byte would
    // be 232, a valid id, so the check has to see the whole int.
    for (int unit : {-1, 0, 256, 1000}) {
        const auto e = checkUnitId(unit);
        ASSERT_TRUE(e.has_value()) << unit;
        EXPECT_EQ(e->kind, ErrorKind::InvalidUnitId);
    }
    // 248 and 255 lie above the 247 that the serial-line standard allows for a station, and are
    // accepted all the same.
    for (int unit : {1, 247, 248, 255})
        EXPECT_FALSE(checkUnitId(unit).has_value()) << unit;
}

// Every function of the table, built from its row and answered in its shape: the request goes
// out as the row says, its reply's length is known from its head, and the reply parses to the
// words asked for (none for a write). A function outside the table, or a write whose count is
// not its words', is refused before any traffic.
TEST(FunctionTableTest, EveryRowBuildsItsRequestAndParsesItsReply) {
    // Runs over the table itself, so a new row is tested without a change here, as long as its
    // request and reply have one of the two shapes below.
    for (const ModbusFunction& f : kFunctions) {
        SCOPED_TRACE(std::string(f.name));
        const bool write = f.access == RegisterAccess::Write;
        const std::vector<uint16_t> words{0x0102, 0xA0B0};
        const Request request =
            write ? writeRequest(f.code, 48, words) : readRequest(f.code, 48, 2);
        const auto built = encodeRequest(request);
        ASSERT_TRUE(std::holds_alternative<EncodedRequest>(built));
        const EncodedRequest& req = std::get<EncodedRequest>(built);
        // Function, start 48 (0x0030) and count 2: a whole read request, the first five bytes of a
        // write request, and the whole of a write's reply.
        const Bytes head{f.code, 0x00, 0x30, 0x00, 0x02};
        // A write adds a byte count and two words, 5 + 1 + 4 = 10 bytes; a read stays at 5.
        ASSERT_EQ(req.pdu.size(), write ? head.size() + 1 + 4 : head.size());
        EXPECT_EQ(Bytes(req.pdu.begin(), req.pdu.begin() + 5), head);

        const Bytes replyPdu = write ? head : Bytes{f.code, 0x04, 0x01, 0x02, 0xA0, 0xB0};
        const Bytes frame = rtuFrame(42, replyPdu);
        // Both ways to the length must agree with the frame: from the reply's head, and from the
        // request alone. That is 9 bytes for a read of two words and 8 for a write.
        EXPECT_EQ(rtuReplyLength(frame), frame.size());
        EXPECT_EQ(rtuReplySize(req), frame.size());
        const RequestResult r = parseRtuReply(req, 42, frame);
        ASSERT_TRUE(r.answered());
        EXPECT_EQ(r.response().registers, write ? std::vector<uint16_t>{} : words);

        // One past the row's own limit, so each function is held to its own maximum rather than a
        // shared one.
        std::vector<uint16_t> tooMany(f.maxCount + 1U, 0);
        const Request over = write ? writeRequest(f.code, 0, tooMany)
                                   : readRequest(f.code, 0, static_cast<uint16_t>(f.maxCount + 1));
        EXPECT_EQ(std::get<Error>(encodeRequest(over)).kind, ErrorKind::InvalidArgument);
    }
    constexpr uint8_t kNotInTheTable = 0x41;
    // Guards the choice of code: if 0x41 is ever given a row, the test stops here instead of
    // checking a known function by mistake.
    ASSERT_EQ(modbusFunction(kNotInTheTable), nullptr);
    EXPECT_EQ(std::get<Error>(encodeRequest(readRequest(kNotInTheTable, 0, 1))).kind,
              ErrorKind::InvalidArgument);
    // The builder sets the count from the words, so it is overwritten afterwards to claim 3
    // registers with only 2 words behind them.
    Request miscounted = writeMultipleRegisters(0, std::vector<uint16_t>{1, 2});
    miscounted.count = 3;
    EXPECT_EQ(std::get<Error>(encodeRequest(miscounted)).kind, ErrorKind::InvalidArgument);
}

}  // namespace
}  // namespace nivo::modbus
