// Each fault, on each transport, visibly applied to exactly one reply: the test reads everything
// up to the intact reply of a second request and compares what came before it with what a
// healthy station would have sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sim/faults.h"
#include "station/register_map.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

using namespace nivo::station;

// Shows what each fault does to the bytes on the wire, and when the schedule hands faults out. A
// table pairs each fault with a check; one parameterized test runs it over TCP and RTU, sending a
// faulted request and then a plain one, cutting the plain reply off the end and passing the rest
// to the check. The schedule tests need no station: they call next() directly and follow injected,
// periodic and random faults.
constexpr uint8_t kUnit = kDefaultSlaveId;
// Must equal the firmware number a default station reports, since the healthy reply is built from
// it. It fits in one byte, so the register's high byte is 0.
constexpr uint16_t kFirmware = 40;

// What a healthy station answers to the faulted request (read register 51): its PDU and frame.
struct Healthy {
    Wire wire;
    Bytes pdu;
    Bytes frame;
    // Frames another unit or PDU for the same transport and transaction, so a check can build the
    // exact faulty reply it expects, with a correct checksum on RTU.
    std::function<Bytes(uint8_t unit, const Bytes& pdu)> reframe;
};

// One row of the table. The name also becomes part of the test's name, so it has to be unique and
// made of letters and digits.
struct FaultCase {
    const char* name;
    Fault fault;
    // Checks the bytes that arrived in place of the healthy reply.
    std::function<void(const Healthy& h, const Received& got)> check;
};

// The length is compared first, because std::equal would otherwise read past the end of b.
bool startsWith(const Bytes& b, const Bytes& prefix) {
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

void expectNothing(const Healthy&, const Received& got) {
    EXPECT_TRUE(got.bytes.empty());
}
void expectIntact(const Healthy& h, const Received& got) {
    EXPECT_EQ(got.bytes, h.frame);
}
// TCP-only faults leave an RTU reply intact, and the other way round.
std::function<void(const Healthy&, const Received&)> onlyOn(
    Wire wire, std::function<void(const Healthy&, const Received&)> check) {
    // Captures by value: the returned function is stored in the static table and used long after
    // these parameters are gone.
    return [wire, check](const Healthy& h, const Received& got) {
        if (h.wire == wire) return check(h, got);
        expectIntact(h, got);
    };
}
// Expects the healthy frame with one 16-bit header field replaced, high byte first: mbapField(2,
// 1) writes 00 01 to bytes 2 and 3.
std::function<void(const Healthy&, const Received&)> mbapField(size_t at, uint16_t value) {
    return onlyOn(Wire::Tcp, [at, value](const Healthy& h, const Received& got) {
        Bytes expected = h.frame;
        expected[at] = static_cast<uint8_t>(value >> 8);
        expected[at + 1] = static_cast<uint8_t>(value & 0xFF);
        EXPECT_EQ(got.bytes, expected);
    });
}

// The expected bytes follow Modbus: 0x83 is function 0x03 with the top bit set, which marks an
// exception. WrongByteCount carries four data bytes and says so, hence a well-formed reply that
// does not fit a request for one register. DropConnection closes TCP, while RTU has no connection
// to close and simply stays silent.
const FaultCase kCases[] = {
    {"Silent", Fault::Silent, expectNothing},
    {"Exception", Fault::Exception,
     [](const Healthy& h, const Received& got) {
         EXPECT_EQ(got.bytes, h.reframe(kUnit, {0x83, 0x04}));
     }},
    {"Garbage", Fault::Garbage,
     [](const Healthy& h, const Received& got) {
         EXPECT_FALSE(got.bytes.empty());
         EXPECT_NE(got.bytes, h.frame);
     }},
    {"Truncated", Fault::Truncated,
     [](const Healthy& h, const Received& got) {
         EXPECT_FALSE(got.bytes.empty());
         EXPECT_LT(got.bytes.size(), h.frame.size());
         EXPECT_TRUE(startsWith(h.frame, got.bytes));
     }},
    {"BadCrc", Fault::BadCrc,
     onlyOn(Wire::Rtu,
            [](const Healthy& h, const Received& got) {
                ASSERT_EQ(got.bytes.size(), h.frame.size());
                // Leaves out the last two bytes, the CRC: all before it must be unchanged, so the
                // difference can only be in the checksum.
                EXPECT_TRUE(startsWith(got.bytes, Bytes(h.frame.begin(), h.frame.end() - 2)));
                EXPECT_NE(got.bytes, h.frame);
            })},
    {"WrongUnit", Fault::WrongUnit,
     [](const Healthy& h, const Received& got) {
         EXPECT_EQ(got.bytes, h.reframe(kUnit + 1, h.pdu));
     }},
    {"WrongFunction", Fault::WrongFunction,
     [](const Healthy& h, const Received& got) {
         Bytes pdu = h.pdu;
         pdu[0] = 0x04;
         EXPECT_EQ(got.bytes, h.reframe(kUnit, pdu));
     }},
    {"WrongByteCount", Fault::WrongByteCount,
     [](const Healthy& h, const Received& got) {
         EXPECT_EQ(got.bytes, h.reframe(kUnit, {0x03, 4, 0, kFirmware, 0, 0}));
     }},
    {"WrongTransaction", Fault::WrongTransaction,
     onlyOn(Wire::Tcp,
            [](const Healthy& h, const Received& got) {
                // Reads the id from the healthy frame, high byte first; the request used 1, so 2
                // is expected back.
                const uint16_t sent = static_cast<uint16_t>((h.frame[0] << 8) | h.frame[1]);
                mbapField(0, static_cast<uint16_t>(sent + 1))(h, got);
            })},
    {"WrongProtocol", Fault::WrongProtocol, mbapField(2, 1)},
    {"BadMbapLength", Fault::BadMbapLength,
     onlyOn(Wire::Tcp,
            [](const Healthy& h, const Received& got) {
                // Fatal, because the header is parsed from the first bytes and they must be there.
                ASSERT_EQ(got.bytes.size(), h.frame.size());
                const auto mbap =
                    modbus::parseMbap(std::span(got.bytes).first<modbus::kMbapSize>());
                EXPECT_FALSE(modbus::mbapLengthPlausible(mbap));
            })},
    {"TrailingBytes", Fault::TrailingBytes,
     [](const Healthy& h, const Received& got) {
         EXPECT_GT(got.bytes.size(), h.frame.size());
         EXPECT_TRUE(startsWith(got.bytes, h.frame));
     }},
    {"SplitBytes", Fault::SplitBytes, expectIntact},
    {"Late", Fault::Late, expectIntact},
    {"DropConnection", Fault::DropConnection,
     [](const Healthy& h, const Received& got) {
         EXPECT_TRUE(got.bytes.empty());
         EXPECT_EQ(got.closed, h.wire == Wire::Tcp);
     }},
};

// GoogleTest calls this to print the parameter; without it a failing case would show up as raw
// bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class EachFault : public ::testing::TestWithParam<std::tuple<Wire, FaultCase>> {};

TEST_P(EachFault, AppliesToOneReplyOnly) {
    const auto& [wire, c] = GetParam();
    Station station;
    // Kept short so that the late reply still arrives quickly; the replies come in order, the late
    // one before the second.
    station.setLateDelay(std::chrono::milliseconds(20));
    const auto peer = attach(station, wire);
    ASSERT_NE(peer, nullptr);

    // Injected before the first request goes out and for one reply only, so the second request
    // must be answered normally.
    station.injectFault(c.fault);
    const modbus::EncodedRequest faulted = readRequest(kRegFirmwareVersion, 1);
    peer->send(kUnit, faulted.pdu);
    const Bytes healthyPdu{0x03, 0x02, 0x00, kFirmware};
    // The faulted request is this fresh peer's first: TCP transaction id 1.
    const auto reframe = [wire](uint8_t unit, const Bytes& pdu) {
        return wire == Wire::Tcp ? modbus::tcpFrame(1, unit, pdu) : modbus::rtuFrame(unit, pdu);
    };
    const Healthy healthy{wire, healthyPdu, reframe(kUnit, healthyPdu), reframe};
    // On a dropped connection the second request has nowhere to go; so on RTU, silence.
    peer->send(kUnit, readRequest(kRegNightSleep, 1).pdu);
    const Bytes next = peer->replyFrame(kUnit, {0x03, 0x02, 0x00, kNightSleepOff});

    // Compares from the back: reading stops once the bytes received end with the second request's
    // intact reply, whatever came before it.
    Received got = peer->readUntil([&](const Bytes& b) {
        return b.size() >= next.size() && std::equal(next.rbegin(), next.rend(), b.rbegin());
    });
    // After a close there is no second reply to cut off. Otherwise its length is removed: on RTU
    // an intact reply has 7 bytes (unit, 4 of PDU, 2 of CRC), so 14 received leave the first 7 for
    // the check.
    if (!got.closed) {
        ASSERT_TRUE(got.bytes.size() >= next.size()) << "the second request got no reply";
        got.bytes.resize(got.bytes.size() - next.size());
    }
    c.check(healthy, got);
}

// Two transports times fifteen rows give thirty tests, each named after its wire and its fault.
INSTANTIATE_TEST_SUITE_P(Table, EachFault,
                         ::testing::Combine(::testing::Values(Wire::Tcp, Wire::Rtu),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return wireName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

TEST(FaultSchedule, InjectedFaultsComeInOrderAndRunOut) {
    FaultSchedule s;
    s.inject(Fault::Silent, 2);
    s.inject(Fault::Late, 1);
    EXPECT_EQ(s.next(Transport::Tcp), Fault::Silent);
    EXPECT_EQ(s.next(Transport::Tcp), Fault::Silent);
    EXPECT_EQ(s.next(Transport::Tcp), Fault::Late);
    EXPECT_EQ(s.next(Transport::Tcp), std::nullopt);
    // A count of -1 never runs out; it lasts until clear().
    s.inject(Fault::Garbage, -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.next(Transport::Rtu), Fault::Garbage);
    s.clear();
    EXPECT_EQ(s.next(Transport::Rtu), std::nullopt);
}

TEST(FaultSchedule, PeriodicFaultHitsEveryNthRequestAfterTheInjectedOnes) {
    constexpr int kEvery = 3;
    constexpr int kRounds = 4;
    FaultSchedule s;
    // The injected fault comes first and does not count towards the period: after it, two requests
    // pass and the third is late.
    s.inject(Fault::Silent, 1);
    s.setPeriodic(Fault::Late, kEvery);
    EXPECT_EQ(s.next(Transport::Rtu), Fault::Silent);
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 1; i < kEvery; ++i)
            EXPECT_EQ(s.next(Transport::Rtu), std::nullopt) << round << " " << i;
        // Asked for TCP while the two before were RTU: the count is shared by both transports.
        EXPECT_EQ(s.next(Transport::Tcp), Fault::Late) << round;
    }
    // A period of 0 switches the periodic fault off.
    s.setPeriodic(Fault::Late, 0);
    for (int i = 0; i < kEvery; ++i)
        EXPECT_EQ(s.next(Transport::Tcp), std::nullopt);
}

TEST(FaultSchedule, RandomFaultsAreReproducibleAndFitTheTransport) {
    constexpr int kDraws = 200;
    constexpr uint32_t kSeed = 7;
    FaultSchedule a;
    FaultSchedule b;
    // A rate of 1.0 makes each draw produce a fault, and the same seed must give both schedules
    // the same sequence.
    a.setRate(1.0, kSeed);
    b.setRate(1.0, kSeed);
    for (int i = 0; i < kDraws; ++i) {
        const auto fault = a.next(Transport::Rtu);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault, b.next(Transport::Rtu));
        // These four concern the TCP header or the connection, so a random draw for RTU must never
        // pick them.
        EXPECT_NE(fault, Fault::WrongTransaction);
        EXPECT_NE(fault, Fault::WrongProtocol);
        EXPECT_NE(fault, Fault::BadMbapLength);
        EXPECT_NE(fault, Fault::DropConnection);
    }
    // A rate of 0 ends random faults, even with the same seed.
    a.setRate(0.0, kSeed);
    EXPECT_EQ(a.next(Transport::Tcp), std::nullopt);
}

}  // namespace
}  // namespace nivo::sim::test
