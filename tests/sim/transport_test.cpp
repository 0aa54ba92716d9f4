// The station over its two transports: unit ids, framing checks, several clients, restarts and
// pulled cables, the request log, and that nothing is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "station/register_map.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

using namespace nivo::station;

constexpr uint8_t kUnit = kDefaultSlaveId;
// It only has to differ from kUnit, so that a frame can arrive intact and still be meant for
// someone else.
constexpr uint8_t kOtherUnit = 7;
constexpr uint16_t kFirmware = 40;

// Carries nothing but the wire under test. Each TEST_P below runs once over TCP and once over RTU,
// with a Station of its own, so no log or register value passes from one run to the next.
class EachTransport : public ::testing::TestWithParam<Wire> {};

INSTANTIATE_TEST_SUITE_P(Both, EachTransport, ::testing::Values(Wire::Tcp, Wire::Rtu),
                         [](const auto& info) { return wireName(info.param); });

TEST_P(EachTransport, OtherUnitsAreIgnoredAndLogged) {
    Station station;
    const auto peer = attach(station, GetParam());
    ASSERT_NE(peer, nullptr);
    // send does not wait for a reply, so the ask that follows reads whatever comes first.
    peer->send(kOtherUnit, readRequest(kRegFirmwareVersion, 1).pdu);
    // The first reply to arrive is the one to our unit: the other unit got none.
    const auto answer = answerOf(peer->ask(kUnit, readRequest(kRegFirmwareVersion, 1)));
    EXPECT_EQ(answer, (Answer{{kFirmware}, 0}));
    // Ignored requests are logged too, in order of arrival, so the foreign one is entry 0 and ours
    // entry 1.
    const auto log = station.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].unit, kOtherUnit);
    EXPECT_EQ(log[0].outcome, kOutcomeIgnored);
    EXPECT_EQ(log[1].outcome, kOutcomeAnswered);
}

TEST_P(EachTransport, UnitIdsUpTo255Work) {
    // Above 247, the highest address Modbus gives a single device on a serial line; the station
    // has to take it on both wires.
    constexpr uint8_t kHighUnit = 250;
    Station station({.unit = kHighUnit});
    const auto peer = attach(station, GetParam());
    ASSERT_NE(peer, nullptr);
    const auto answer = answerOf(peer->ask(kHighUnit, readRequest(kMeasBlockStart, 11)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->words.size(), kMeasBlockCount);
}

// On RTU no length can be read off an unknown function code: the quiet gap ends the frame.
TEST_P(EachTransport, UnknownFunctionGetsExceptionOne) {
    Station station;
    const auto peer = attach(station, GetParam());
    ASSERT_NE(peer, nullptr);
    // Function 6 (write one register), then the address and the value, high byte first: it asks
    // for the value 1. The address's high byte is a literal 0, so this works only for a register
    // below 256.
    const Bytes writeSingle{0x06, 0x00, kRegNightSleep, 0x00, 0x01};
    EXPECT_EQ(answerOf(peer->ask(kUnit, rawRequest(writeSingle))), (Answer{{}, 1}));
    // The register would hold 1 had the write been carried out beside the exception.
    EXPECT_EQ(station.reg(kRegNightSleep), kNightSleepOff);
}

TEST_P(EachTransport, LogRecordsWhatWasSent) {
    Station station;
    // The random suffix keeps the TCP and RTU runs of this test apart when they run at the same
    // time.
    const std::string logPath = (std::filesystem::temp_directory_path() /
                                 ("nivo-sim-log-" + std::to_string(std::random_device{}())))
                                    .string();
    // Set before the first request, so that the file's first two lines are the same two requests
    // as log[0] and log[1].
    ASSERT_TRUE(station.setLogFile(logPath));
    const auto peer = attach(station, GetParam());
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(answerOf(peer->ask(kUnit, writeRequest(kRegCommMode, {1, kModeApplyCode}))));
    ASSERT_TRUE(answerOf(peer->ask(kUnit, readRequest(kRegNightSleep, 1))));

    const std::string transport = GetParam() == Wire::Tcp ? kTransportTcp : kTransportRtu;
    const auto log = station.requests();
    ASSERT_EQ(log.size(), 2U);
    const RequestRecord& w = log[0];
    EXPECT_EQ(w.transport, transport);
    EXPECT_EQ(w.unit, kUnit);
    EXPECT_EQ(w.function, 0x10);
    EXPECT_EQ(w.address, kRegCommMode);
    EXPECT_EQ(w.count, 2);
    EXPECT_EQ(w.words, (std::vector<uint16_t>{1, kModeApplyCode}));
    EXPECT_EQ(w.outcome, kOutcomeAnswered);
    EXPECT_EQ(log[1].function, 0x03);
    // Not strictly less: two requests close together may carry the same time.
    EXPECT_LE(w.timeS, log[1].timeS);

    // The station is still running here, so both lines must have reached the file without waiting
    // for its destructor.
    std::ifstream file(logPath);
    std::string first;
    std::string second;
    ASSERT_TRUE(std::getline(file, first));
    ASSERT_TRUE(std::getline(file, second));
    EXPECT_NE(first.find("\"transport\":\"" + transport + "\""), std::string::npos) << first;
    // The numbers are decimal, so function 0x10 appears as 16. Spelling out 43 and 42433 also pins
    // the values of kRegCommMode and kModeApplyCode.
    EXPECT_NE(first.find("\"function\":16,\"address\":43,\"count\":2,\"words\":[1,42433]"),
              std::string::npos)
        << first;
    EXPECT_NE(second.find("\"outcome\":\"answered\""), std::string::npos) << second;
    // Closed before the removal, because Windows does not remove a file that is held open this
    // way.
    file.close();
    std::filesystem::remove(logPath);
}

TEST(RtuTransport, FrameWithBadCrcIsIgnoredAndLogged) {
    Station station;
    const auto peer = attach(station, Wire::Rtu);
    ASSERT_NE(peer, nullptr);
    Bytes corrupt = modbus::rtuFrame(kUnit, writeRequest(kRegNightSleep, {1}).pdu);
    // An RTU frame ends in its CRC. Flipping all eight bits of the last byte makes sure the check
    // fails, while the rest remains a well-formed write of 1.
    corrupt.back() ^= 0xFF;
    peer->sendRaw(corrupt);
    // A value of 0 shows two things: the corrupt write was not carried out, and the line still
    // works after it.
    EXPECT_EQ(answerOf(peer->ask(kUnit, readRequest(kRegNightSleep, 1))), (Answer{{0}, 0}));
    const auto log = station.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].outcome, kOutcomeIgnored);
    // The words of a refused frame are logged as they arrived.
    EXPECT_EQ(log[0].words, std::vector<uint16_t>{1});
}

TEST(TcpTransport, UnknownProtocolIdIsIgnoredAndTheConnectionStays) {
    Station station;
    const auto peer = attach(station, Wire::Tcp);
    ASSERT_NE(peer, nullptr);
    Bytes foreign = modbus::tcpFrame(99, kUnit, readRequest(kRegFirmwareVersion, 1).pdu);
    // Bytes 2 and 3 of the header are the protocol id, which is 0 for Modbus. The length field
    // stays right, so the station can step over this frame and find the next one on the same
    // connection.
    foreign[3] = 1;  // protocol id 1
    peer->sendRaw(foreign);
    EXPECT_TRUE(answerOf(peer->ask(kUnit, readRequest(kRegFirmwareVersion, 1))));
    EXPECT_EQ(station.requests().at(0).outcome, kOutcomeIgnored);
}

TEST(TcpTransport, ImplausibleMbapLengthClosesTheConnection) {
    Station station;
    const auto peer = attach(station, Wire::Tcp);
    ASSERT_NE(peer, nullptr);
    // The length field says 0x7FFF, or 32767 bytes, where a Modbus TCP frame has at most 254 after
    // that field. With such a length there is no telling where the next frame starts, so the
    // connection cannot go on.
    const Bytes lost{0x00, 0x01, 0x00, 0x00, 0x7F, 0xFF, kUnit, 0x03};
    peer->sendRaw(lost);
    // The predicate never holds, so no bytes that arrive can satisfy this read; closed reports
    // that the station ended the connection.
    EXPECT_TRUE(peer->readUntil([](const Bytes&) { return false; }).closed);
    ASSERT_EQ(station.requests().size(), 1U);
    EXPECT_EQ(station.requests()[0].outcome, kOutcomeIgnored);
}

TEST(TcpTransport, ClientsAreServedIndependently) {
    Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    const auto slow = connectTcp(port);
    const auto quick = connectTcp(port);
    ASSERT_TRUE(slow && quick);
    // The first client's answer is held back for good; the second is answered regardless, and
    // stopping the station does not wait for the held-back answer.
    station.setLateDelay(std::chrono::hours(1));
    station.injectFault(Fault::Late);
    slow->send(kUnit, readRequest(kRegFirmwareVersion, 1).pdu);
    // Waiting for the first request to be logged makes sure that it, and not the quick client's,
    // meets the fault.
    ASSERT_TRUE(station.waitForRequests(1, kDeadline));
    EXPECT_TRUE(answerOf(quick->ask(kUnit, readRequest(kRegFirmwareVersion, 1))));
    station.stopTcp();
    EXPECT_TRUE(slow->readUntil([](const Bytes&) { return false; }).closed);
}

TEST(TcpTransport, StoppedServerRestartsOnTheSamePort) {
    Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    const auto before = connectTcp(port);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(answerOf(before->ask(kUnit, readRequest(kRegFirmwareVersion, 1))));

    station.stopTcp();
    EXPECT_TRUE(before->readUntil([](const Bytes&) { return false; }).closed);
    // With nobody listening on the port, connectTcp gives nullptr.
    EXPECT_EQ(connectTcp(port), nullptr);

    // Binding has to succeed although a connection on this port was closed only a moment ago.
    ASSERT_EQ(station.listenTcp("127.0.0.1", port), port);
    const auto after = connectTcp(port);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(answerOf(after->ask(kUnit, readRequest(kRegFirmwareVersion, 1))));
}

// A joined thread's entry in /proc/self/task can outlive the join for a moment (the kernel lets
// the joiner go before it has reaped the thread), so a count of threads waits for it to settle.
constexpr auto kThreadsSettle = std::chrono::seconds(10);  // a margin for a loaded machine
constexpr auto kThreadsPoll = std::chrono::milliseconds(1);

// Waits for exactly this count, so one that is too low is waited on as well. The count is taken
// before the deadline is looked at, so a right count is accepted even when it comes late.
bool threadsSettleAt(size_t want) {
    const auto deadline = std::chrono::steady_clock::now() + kThreadsSettle;
    while (threadCount() != want) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kThreadsPoll);
    }
    return true;
}

// threadLeft turns true once the thread is gone, so the loop runs while it is false.
bool threadGone(unsigned long id) {
    const auto deadline = std::chrono::steady_clock::now() + kThreadsSettle;
    while (!threadLeft(id)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kThreadsPoll);
    }
    return true;
}

TEST(StationLifetime, LeavesNoDescriptorsOrThreadsBehind) {
    // ThreadSanitizer starts a helper thread of its own with the first thread a process makes;
    // let that happen, and that thread be gone, before counting.
    unsigned long first = 0;
    // The join also makes the id written by the thread readable here.
    std::thread([&first] { first = currentThreadId(); }).join();
    // Were it still listed, the count below would be one too high, and the final check would wait
    // for a number that never comes back.
    ASSERT_TRUE(threadGone(first));
    const size_t fds = openFdCount();
    const size_t threads = threadCount();
    {
        Station station;
        // Each wire comes twice, so the second pass attaches to a station that has already served
        // that wire.
        for (const Wire wire : {Wire::Tcp, Wire::Rtu, Wire::Tcp, Wire::Rtu}) {
            const auto peer = attach(station, wire);
            ASSERT_NE(peer, nullptr);
            ASSERT_TRUE(answerOf(peer->ask(kUnit, readRequest(kRegFirmwareVersion, 1))));
        }
        station.stopTcp();
        station.stopRtu();
        // Left running on purpose: the two stops above cover an explicit shutdown, and this one
        // leaves the work to the station's destructor. The peer is declared later, so it goes
        // first.
        const auto last = attach(station, Wire::Tcp);
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(answerOf(last->ask(kUnit, readRequest(kRegFirmwareVersion, 1))));
    }
    // Descriptors are compared at once, since a closed one leaves the table immediately; only
    // threads need time to settle.
    EXPECT_EQ(openFdCount(), fds);
    EXPECT_TRUE(threadsSettleAt(threads)) << threadCount() << " threads, " << threads << " before";
}

}  // namespace
}  // namespace nivo::sim::test
