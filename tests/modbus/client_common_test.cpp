// What both transports must do alike: reach every unit id 1..255, refuse anything else before
// any traffic, refuse requests on a closed client, and put the words on the wire as asked.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/modbus_peer_link.h"

namespace nivo::test {
namespace {

using modbus::ErrorKind;
using modbus::RequestResult;

constexpr uint8_t kFnRead = modbus::kFnReadHoldingRegisters;
constexpr uint8_t kFnWrite = modbus::kFnWriteMultipleRegisters;

// Each test runs once per transport, and its body sees only peer() and client(), so one set of
// expectations binds both. The client is handed over unopened, which the closed-client test relies
// on; a test that wants an answer must call open() first.
class ClientTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        link_ = makePeerLink(GetParam());
        // After a fatal failure in SetUp, GoogleTest skips the test body, so peer() is not
        // dereferenced when no link could be made.
        ASSERT_TRUE(link_.peer) << "no pty or socket for the peer";
    }
    ScriptedPeer& peer() { return *link_.peer; }
    modbus::ModbusClient& client() { return *link_.client; }

    PeerLink link_;
};

// error() is read only when the request raised one. A Modbus exception response is not raised, so
// it gives an empty text here.
std::string describe(const RequestResult& r) {
    return r.raised() ? modbus::errorText(r.error()) : "";
}

TEST_P(ClientTest, EveryUnitIdUpTo255IsReachable) {
    ASSERT_TRUE(client().open());
    const std::vector<int> units = {1, 42, 247, 248, 250, 254, 255};
    for (int unit : units) {
        SCOPED_TRACE(unit);
        // Taken before sending: the peer numbers requests from 0, so the count so far is the index
        // of the read about to go out. Each pass sends a read and a write, hence 0 for unit 1, 2
        // for unit 42, 4 for unit 247.
        const size_t index = peer().requestCount();
        const RequestResult read = client().request(modbus::readHoldingRegisters(51, 1), unit);
        ASSERT_TRUE(read.answered()) << describe(read);
        EXPECT_EQ(read.response().registers, peerWords(index, 1));
        const std::vector<uint16_t> words = {0xBEEF};
        ASSERT_TRUE(client().request(modbus::writeMultipleRegisters(48, words), unit).answered());
    }
    const auto sent = peer().requests();
    // Exactly two requests per unit, 14 in all, so a request sent twice fails here too. Entries 2k
    // and 2k+1 belong to units[k]: entries 4 and 5 must carry 247.
    ASSERT_EQ(sent.size(), units.size() * 2);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].unit, units[i / 2]);
}

TEST_P(ClientTest, RequestsGoOutAsAsked) {
    ASSERT_TRUE(client().open());
    const std::vector<uint16_t> words = {0x0001, 0xABCD, 0xFFFF};
    ASSERT_TRUE(client().request(modbus::readHoldingRegisters(0, 11), 42).answered());
    ASSERT_TRUE(client().request(modbus::writeMultipleRegisters(46, words), 42).answered());
    // Writes use 0x10 also for a single register.
    ASSERT_TRUE(client()
                    .request(modbus::writeMultipleRegisters(48, std::vector<uint16_t>{1}), 42)
                    .answered());

    const auto sent = peer().requests();
    ASSERT_EQ(sent.size(), 3U);
    for (const PeerRequest& r : sent)
        EXPECT_TRUE(r.intact);
    EXPECT_EQ(sent[0].pdu, (Bytes{kFnRead, 0x00, 0x00, 0x00, 0x0B}));
    // Start 46 is 0x002E, then 3 registers, then 6 data bytes, then the words high byte first.
    EXPECT_EQ(sent[1].pdu,
              (Bytes{kFnWrite, 0x00, 0x2E, 0x00, 0x03, 0x06, 0x00, 0x01, 0xAB, 0xCD, 0xFF, 0xFF}));
    EXPECT_EQ(sent[2].pdu, (Bytes{kFnWrite, 0x00, 0x30, 0x00, 0x01, 0x02, 0x00, 0x01}));
}

// A refused request must not reach the line; the next good request is the first one the peer
// sees. (Waiting for traffic that should not come would need a sleep.)
TEST_P(ClientTest, BadRequestsAreRefusedWithoutTraffic) {
    ASSERT_TRUE(client().open());
    struct Refusal {
        int unit;
        uint16_t count;
        ErrorKind kind;
    };
    // Unit ids just outside 1..255, and counts just outside 1..125. Units are passed as int:
    // narrowed to a byte before the check, -1 would turn into the valid id 255.
    const std::vector<Refusal> refusals = {
        {0, 1, ErrorKind::InvalidUnitId},      {256, 1, ErrorKind::InvalidUnitId},
        {-1, 1, ErrorKind::InvalidUnitId},     {42, 0, ErrorKind::InvalidArgument},
        {42, 126, ErrorKind::InvalidArgument},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.unit);
        const RequestResult read =
            client().request(modbus::readHoldingRegisters(0, r.count), r.unit);
        ASSERT_TRUE(read.raised());
        EXPECT_EQ(read.error().kind, r.kind);
        // Only the bad-unit rows are repeated as a write. The bad-count rows use the valid unit
        // 42, where writing one register would succeed and put a request on the line.
        if (r.count == 1) {
            const RequestResult write = client().request(
                modbus::writeMultipleRegisters(0, std::vector<uint16_t>{1}), r.unit);
            ASSERT_TRUE(write.raised());
            EXPECT_EQ(write.error().kind, r.kind);
        }
    }
    ASSERT_TRUE(
        client().request(modbus::writeMultipleRegisters(0, std::vector<uint16_t>{}), 42).raised());

    // Unit 9 appears in none of the refused requests, so finding it alone at the peer shows that
    // none of them got through.
    ASSERT_TRUE(client().request(modbus::readHoldingRegisters(7, 2), 9).answered());
    const auto sent = peer().requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].unit, 9);
}

TEST_P(ClientTest, ClosedClientRefusesRequestsWithoutTraffic) {
    // A client that was never opened must report the missing connection, not open it by itself.
    const RequestResult never = client().request(modbus::readHoldingRegisters(0, 1), 42);
    ASSERT_TRUE(never.raised());
    EXPECT_EQ(never.error().kind, ErrorKind::Connection);

    ASSERT_TRUE(client().open());
    client().close();
    client().close();  // harmless when closed
    EXPECT_FALSE(client().isOpen());
    const RequestResult closed =
        client().request(modbus::writeMultipleRegisters(0, std::vector<uint16_t>{1}), 42);
    ASSERT_TRUE(closed.raised());
    EXPECT_EQ(closed.error().kind, ErrorKind::Connection);

    // Closing is not final: the same client opens again and works. The two refused requests were
    // for unit 42, so a single entry for unit 5 proves neither was sent nor held back until the
    // reopening.
    ASSERT_TRUE(client().open());
    ASSERT_TRUE(client().request(modbus::readHoldingRegisters(3, 1), 5).answered());
    const auto sent = peer().requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].unit, 5);
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientTest, ::testing::Values(Transport::Rtu, Transport::Tcp),
                         [](const auto& info) { return transportName(info.param); });

}  // namespace
}  // namespace nivo::test
