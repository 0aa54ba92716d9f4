// The client against a peer that breaks one reply in a chosen way. Whatever the fault, the
// request ends as a raised error or an error response (or succeeds where the reply is only
// awkward, not wrong), never as wrong data, and the next request gets its own answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modbus/words.h"
#include "tests/support/modbus_peer_link.h"

namespace nivo::test {
namespace {

using modbus::ErrorKind;
using modbus::RequestResult;

constexpr int kUnit = 42;
constexpr uint16_t kStart = 0;
constexpr uint16_t kCount = 3;
constexpr modbus::Seconds kTimeout{0.3};
// Late replies come after the client gave up, but before the next request's time-out ends
// and, on RTU, while the client waits for the line to settle after the time-out. The settle
// window is widened from its 0.2 s so that a slow machine (or a race detector) still sees the
// late reply well inside it.
constexpr Millis kLateBy{400};
constexpr modbus::Seconds kSettleWindow{0.8};
// A complete frame that fails its checks, then the station's real answer this much later: still
// answering when a client that did not settle would send its next request.
constexpr Millis kAnswerAfterBadFrame{100};
// A reply that starts well inside the time-out and comes in two chunks, the second after the
// time-out has passed (as a USB adapter's latency can hold it back). The adapter allowance is
// widened from its 16 ms so that the timing holds on a slow machine.
constexpr Millis kSplitStartsAt{150};
constexpr Millis kSplitPause{250};
constexpr modbus::Seconds kAdapterLatency{0.5};
// Longer than the RTU inter-frame gap, so a reply that trickles in has real silences in it.
constexpr Millis kTrickle{5};
constexpr modbus::ExceptionCode kIllegalAddress = modbus::ExceptionCode::IllegalDataAddress;
constexpr uint8_t kReadInputRegisters = 0x04;
constexpr uint16_t kUnknownTransactionOffset = 100;
constexpr size_t kCutBytes = 3;
constexpr size_t kMbapProtocolLow = 3;
constexpr size_t kMbapLength = 4;
constexpr uint16_t kImplausibleLength = 1000;

enum class Fault {
    BadCrc,
    WrongUnit,
    WrongFunction,
    WrongByteCount,
    UnknownTransaction,
    EarlierTransaction,
    WrongProtocol,
    BadMbapLength,
    Truncated,
    TrailingBytes,
    ByteByByte,
    Late,
    Silence,
    Exception,
    PeerCloses,
    BadCrcThenAnswer,
    WrongUnitThenAnswer,
    WrongFunctionThenAnswer,
    SplitAcrossTheTimeout,
};

enum class Ends { Answer, ErrorResponse, Raised };

struct Expect {
    Ends ends = Ends::Answer;
    ErrorKind kind = ErrorKind::Connection;  // for Raised
    bool staysOpen = true;                   // TCP: whether the connection survives
};

struct FaultCase {
    const char* name;
    Fault fault;
    std::optional<Expect> rtu;  // nullopt: the fault does not exist on this transport
    std::optional<Expect> tcp;
};

constexpr Expect answer{Ends::Answer, ErrorKind::Connection, true};
constexpr Expect errorResponse{Ends::ErrorResponse, ErrorKind::Connection, true};
constexpr Expect framing{Ends::Raised, ErrorKind::Framing, true};
constexpr Expect badCrc{Ends::Raised, ErrorKind::CrcMismatch, true};
constexpr Expect cutShort{Ends::Raised, ErrorKind::CutShort, true};
constexpr Expect lostPlace{Ends::Raised, ErrorKind::Framing, false};
constexpr Expect cutShortLostPlace{Ends::Raised, ErrorKind::CutShort, false};
constexpr Expect timedOut{Ends::Raised, ErrorKind::NoReply, true};
constexpr Expect connectionLost{Ends::Raised, ErrorKind::Connection, false};

const std::vector<FaultCase> kFaults = {
    {"BadCrc", Fault::BadCrc, badCrc, std::nullopt},
    {"WrongUnit", Fault::WrongUnit, framing, lostPlace},
    {"WrongFunction", Fault::WrongFunction, framing, framing},
    {"WrongByteCount", Fault::WrongByteCount, framing, framing},
    {"UnknownTransaction", Fault::UnknownTransaction, std::nullopt, lostPlace},
    {"EarlierTransaction", Fault::EarlierTransaction, std::nullopt, answer},
    {"WrongProtocol", Fault::WrongProtocol, std::nullopt, lostPlace},
    {"BadMbapLength", Fault::BadMbapLength, std::nullopt, lostPlace},
    {"Truncated", Fault::Truncated, cutShort, cutShortLostPlace},
    // On TCP the reply is complete and delimited by its header; the junk after it is dropped
    // before the next request.
    {"TrailingBytes", Fault::TrailingBytes, framing, answer},
    {"ByteByByte", Fault::ByteByByte, answer, answer},
    {"Late", Fault::Late, timedOut, timedOut},
    {"Silence", Fault::Silence, timedOut, timedOut},
    {"Exception", Fault::Exception, errorResponse, errorResponse},
    {"PeerCloses", Fault::PeerCloses, std::nullopt, connectionLost},
    // RTU: a complete frame that fails its checks lets the line settle, so the answer that
    // follows it is dropped, not taken for the next request's.
    {"BadCrcThenAnswer", Fault::BadCrcThenAnswer, badCrc, std::nullopt},
    {"WrongUnitThenAnswer", Fault::WrongUnitThenAnswer, framing, std::nullopt},
    {"WrongFunctionThenAnswer", Fault::WrongFunctionThenAnswer, framing, std::nullopt},
    // RTU: the end of a reply is awaited from its first byte on, not from the time-out's end.
    {"SplitAcrossTheTimeout", Fault::SplitAcrossTheTimeout, answer, std::nullopt},
};

std::vector<FaultCase> casesFor(Transport t) {
    std::vector<FaultCase> out;
    for (const FaultCase& c : kFaults) {
        if ((t == Transport::Rtu ? c.rtu : c.tcp).has_value()) out.push_back(c);
    }
    return out;
}

using modbus::putWordAt;

// The reply the peer sends for the faulty request.
PeerReply faultyReply(Fault f, const ScriptedPeer& peer, const PeerRequest& r) {
    const Bytes good = peer.frame(r, goodReplyPdu(r));
    switch (f) {
        case Fault::BadCrc: {
            Bytes b = good;
            b.back() ^= 0xFF;
            return {{b}};
        }
        case Fault::WrongUnit: {
            PeerRequest other = r;
            other.unit = static_cast<uint8_t>(r.unit + 1);
            return {{peer.frame(other, goodReplyPdu(r))}};
        }
        case Fault::WrongFunction: {
            Bytes pdu = goodReplyPdu(r);
            pdu[0] = kReadInputRegisters;
            return {{peer.frame(r, pdu)}};
        }
        case Fault::WrongByteCount: {
            // A well-formed answer for one register fewer than asked.
            Bytes pdu = goodReplyPdu(r);
            pdu[1] = static_cast<uint8_t>(pdu[1] - 2);
            pdu.resize(pdu.size() - 2);
            return {{peer.frame(r, pdu)}};
        }
        case Fault::UnknownTransaction: {
            PeerRequest other = r;
            other.transaction = static_cast<uint16_t>(r.transaction + kUnknownTransactionOffset);
            return {{peer.frame(other, goodReplyPdu(r))}};
        }
        case Fault::EarlierTransaction: {
            // A copy of the previous answer arrives first, as a late reply would.
            PeerRequest earlier = r;
            earlier.transaction = static_cast<uint16_t>(r.transaction - 1);
            earlier.index = r.index - 1;
            return {{peer.frame(earlier, goodReplyPdu(earlier)), good}};
        }
        case Fault::WrongProtocol: {
            Bytes b = good;
            b[kMbapProtocolLow] = 1;
            return {{b}};
        }
        case Fault::BadMbapLength: {
            Bytes b = good;
            putWordAt(b, kMbapLength, kImplausibleLength);
            return {{b}};
        }
        case Fault::Truncated:
            return {{Bytes(good.begin(), good.end() - kCutBytes)}};
        case Fault::TrailingBytes: {
            Bytes b = good;
            b.push_back(0x00);
            b.push_back(0xFF);
            return {{b}};
        }
        case Fault::ByteByByte: {
            PeerReply reply;
            for (uint8_t byte : good)
                reply.writes.push_back(Bytes{byte});
            reply.pause = kTrickle;
            return reply;
        }
        case Fault::Late:
            return {{good}, kLateBy};
        case Fault::Silence:
            return {};
        case Fault::Exception:
            return {{peer.frame(r, Bytes{static_cast<uint8_t>(r.pdu[0] | modbus::kExceptionBit),
                                         modbus::codeNumber(kIllegalAddress)})}};
        case Fault::PeerCloses:
            return {{}, {}, {}, true};
        case Fault::BadCrcThenAnswer:
        case Fault::WrongUnitThenAnswer:
        case Fault::WrongFunctionThenAnswer: {
            PeerReply reply;
            if (f == Fault::WrongFunctionThenAnswer) {
                // A write's acknowledgement to a read: a known function, so a frame of known
                // length that only the function check refuses.
                reply.writes.push_back(
                    peer.frame(r, Bytes{modbus::kFnWriteMultipleRegisters, 0, kStart, 0, kCount}));
            } else {
                reply = faultyReply(f == Fault::BadCrcThenAnswer ? Fault::BadCrc : Fault::WrongUnit,
                                    peer, r);
            }
            reply.writes.push_back(good);
            reply.pause = kAnswerAfterBadFrame;
            return reply;
        }
        case Fault::SplitAcrossTheTimeout: {
            const size_t half = good.size() / 2;
            return {{Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(half)),
                     Bytes(good.begin() + static_cast<std::ptrdiff_t>(half), good.end())},
                    kSplitStartsAt,
                    kSplitPause};
        }
    }
    return {};
}

void expectOwnAnswer(const RequestResult& r, size_t index) {
    ASSERT_TRUE(r.answered()) << (r.raised() ? modbus::errorText(r.error()) : "");
    EXPECT_EQ(r.response().registers, peerWords(index, kCount));
}

void runFaultCase(Transport t, const FaultCase& c) {
    const Expect expect = *(t == Transport::Rtu ? c.rtu : c.tcp);
    LinkOptions options;
    options.timeout = kTimeout;
    options.settleWindow = kSettleWindow;
    options.adapterLatency = kAdapterLatency;
    PeerLink link = makePeerLink(t, options);
    ASSERT_TRUE(link.peer) << "no pty or socket for the peer";
    ScriptedPeer& peer = *link.peer;
    modbus::ModbusClient& client = *link.client;
    ASSERT_TRUE(client.open()) << client.lastOpenError()->message;

    constexpr size_t kFaultyIndex = 1;  // request 0 warms the connection up
    peer.setScript([&peer, fault = c.fault](const PeerRequest& r) {
        return r.index == kFaultyIndex ? faultyReply(fault, peer, r) : peer.answer(r);
    });
    expectOwnAnswer(client.request(modbus::readHoldingRegisters(kStart, kCount), kUnit), 0);

    const RequestResult faulty =
        client.request(modbus::readHoldingRegisters(kStart, kCount), kUnit);
    switch (expect.ends) {
        case Ends::Answer:
            expectOwnAnswer(faulty, kFaultyIndex);
            break;
        case Ends::ErrorResponse:
            ASSERT_TRUE(faulty.errorResponse());
            EXPECT_EQ(faulty.response().exceptionCode, kIllegalAddress);
            break;
        case Ends::Raised:
            ASSERT_TRUE(faulty.raised()) << "the faulty reply was believed";
            EXPECT_EQ(faulty.error().kind, expect.kind) << faulty.error().message;
            break;
    }
    if (t == Transport::Tcp) {
        EXPECT_EQ(client.isOpen(), expect.staysOpen);
    }
    // No waiting for the peer to finish its faulty reply: a late one on an RTU line has to be
    // caught by the client's settling after the failure, or it is taken for the next answer.

    // As the device link does: reopen what the failure closed, then ask again.
    if (!client.isOpen()) {
        ASSERT_TRUE(client.open());
    }
    const RequestResult next = client.request(modbus::readHoldingRegisters(kStart, kCount), kUnit);
    expectOwnAnswer(next, peer.requestCount() - 1);
    EXPECT_EQ(peer.requestCount(), kFaultyIndex + 2) << "a failed request was sent again";
    for (const PeerRequest& r : peer.requests())
        EXPECT_TRUE(r.intact);
}

class RtuFaultTest : public ::testing::TestWithParam<FaultCase> {};
class TcpFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RtuFaultTest, EndsCleanlyAndNextRequestGetsItsOwnAnswer) {
    runFaultCase(Transport::Rtu, GetParam());
}

TEST_P(TcpFaultTest, EndsCleanlyAndNextRequestGetsItsOwnAnswer) {
    runFaultCase(Transport::Tcp, GetParam());
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, RtuFaultTest, ::testing::ValuesIn(casesFor(Transport::Rtu)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Faults, TcpFaultTest, ::testing::ValuesIn(casesFor(Transport::Tcp)),
                         caseName);

}  // namespace
}  // namespace nivo::test
