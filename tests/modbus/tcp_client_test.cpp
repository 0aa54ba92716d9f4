// The TCP side: what a failure does to the connection, how retries count, transaction ids, and
// which hosts and ports open() accepts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device/modbus/client.h"
#include "tests/support/modbus_tcp_peer.h"

namespace nivo::test {
namespace {

using modbus::RequestResult;
using modbus::TcpSettings;
namespace kind = modbus::kind;

constexpr modbus::Seconds kTimeout{0.2};
constexpr Millis kPeerDone{3000};

TcpSettings settingsFor(const ScriptedTcpPeer& peer, const std::string& host = "127.0.0.1") {
    TcpSettings s;
    s.host = host;
    s.port = peer.port();
    s.timeout = kTimeout;
    return s;
}

PeerScript silent() {
    return [](const PeerRequest&) { return PeerReply{}; };
}

struct TimeoutCase {
    const char* name;
    bool keep_open;
    int retries;
    size_t sends;        // requests the peer receives
    size_t connections;  // connections the peer accepts
};

class TcpTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

// retries=3 against a silent peer: 4 sends. Without keep-open each time-out closes the socket and
// the next try reconnects; with it all tries share one connection.
TEST_P(TcpTimeoutTest, SilentPeerGetsOneSendPerTry) {
    const TimeoutCase& c = GetParam();
    ScriptedTcpPeer peer;
    ASSERT_TRUE(peer.listening());
    peer.setScript(silent());
    TcpSettings s = settingsFor(peer);
    s.keep_open_after_failure = c.keep_open;
    s.retries = c.retries;
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open());

    const RequestResult r = client->readHoldingRegisters(0, 11, 42);
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, kind::kTimeout);
    EXPECT_EQ(r.error().message,
              "no reply from 127.0.0.1:" + std::to_string(peer.port()) + " within 0.2 s");
    EXPECT_EQ(client->isOpen(), c.keep_open);
    ASSERT_TRUE(peer.waitHandled(c.sends, kPeerDone));
    EXPECT_EQ(peer.requestCount(), c.sends);
    EXPECT_EQ(peer.connections(), c.connections);
}

INSTANTIATE_TEST_SUITE_P(Retries, TcpTimeoutTest,
                         ::testing::Values(TimeoutCase{"KeepOpenNoRetry", true, 0, 1, 1},
                                           TimeoutCase{"CloseNoRetry", false, 0, 1, 1},
                                           TimeoutCase{"KeepOpenThreeRetries", true, 3, 4, 1},
                                           TimeoutCase{"CloseThreeRetries", false, 3, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TcpRetryTest, LostConnectionIsReconnectedAndRetried) {
    ScriptedTcpPeer peer;
    ASSERT_TRUE(peer.listening());
    peer.setScript([&peer](const PeerRequest& r) {
        return r.index == 0 ? PeerReply{{}, {}, {}, true} : peer.answer(r);
    });
    TcpSettings s = settingsFor(peer);
    s.retries = 3;
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open());

    const RequestResult r = client->readHoldingRegisters(0, 2, 42);
    ASSERT_TRUE(r.answered()) << r.error().message;
    EXPECT_EQ(r.response().registers, peerWords(1, 2));
    EXPECT_EQ(peer.connections(), 2U);
    EXPECT_TRUE(client->isOpen());
}

TEST(TcpRetryTest, AnswersAndCompleteBadRepliesAreNotRetried) {
    ScriptedTcpPeer peer;
    ASSERT_TRUE(peer.listening());
    peer.setScript([&peer](const PeerRequest& r) {
        if (r.index == 0)
            return PeerReply{{peer.frame(r, Bytes{0x83, 0x04})}};
        return PeerReply{{peer.frame(r, Bytes{0x04, 0x02, 0x00, 0x00})}};  // wrong function
    });
    TcpSettings s = settingsFor(peer);
    s.retries = 3;
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open());

    const RequestResult exception = client->readHoldingRegisters(0, 1, 42);
    ASSERT_TRUE(exception.errorResponse());
    EXPECT_EQ(exception.response().exception_code, 0x04);
    const RequestResult wrong = client->readHoldingRegisters(0, 1, 42);
    ASSERT_TRUE(wrong.raised());
    EXPECT_EQ(wrong.error().kind, kind::kFraming);
    EXPECT_EQ(peer.requestCount(), 2U);
}

TEST(TcpTransactionTest, EachRequestCarriesTheNextId) {
    ScriptedTcpPeer peer;
    ASSERT_TRUE(peer.listening());
    auto client = modbus::makeTcpClient(settingsFor(peer));
    ASSERT_TRUE(client->open());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client->readHoldingRegisters(0, 1, 42).answered());
    client->close();
    ASSERT_TRUE(client->open());
    ASSERT_TRUE(client->writeMultipleRegisters(0, std::vector<uint16_t>{1}, 42).answered());

    const auto sent = peer.requests();
    ASSERT_EQ(sent.size(), 4U);
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].transaction, static_cast<uint16_t>(sent[i - 1].transaction + 1));
    }
}

struct HostCase {
    const char* name;
    const char* host;
    Loopback listener;
};

class TcpHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(TcpHostTest, HostNamesAndLiteralsConnect) {
    ScriptedTcpPeer peer(GetParam().listener);
    ASSERT_TRUE(peer.listening());
    auto client = modbus::makeTcpClient(settingsFor(peer, GetParam().host));
    ASSERT_TRUE(client->open()) << client->lastOpenError()->message;
    EXPECT_TRUE(client->readHoldingRegisters(0, 1, 255).answered());
}

INSTANTIATE_TEST_SUITE_P(Hosts, TcpHostTest,
                         ::testing::Values(HostCase{"Localhost", "localhost", Loopback::V4},
                                           HostCase{"Ipv4", "127.0.0.1", Loopback::V4},
                                           HostCase{"Ipv6", "::1", Loopback::V6},
                                           HostCase{"Ipv6Bracketed", "[::1]", Loopback::V6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Text that can't be a host goes nowhere: not to a name server, not to a shell or a file.
TEST(TcpOpenTest, BadHostsAndPortsFailToOpen) {
    struct Case {
        const char* host;
        int port;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 0, kind::kInvalidArgument},
        {"127.0.0.1", 70000, kind::kInvalidArgument},
        {"127.0.0.1", -1, kind::kInvalidArgument},
        {"", 502, kind::kInvalidArgument},
        {"no such host", 502, kind::kInvalidArgument},
        {"bad_host", 502, kind::kInvalidArgument},
        {"256.0.0.1", 502, kind::kInvalidArgument},
        {"-leading.hyphen", 502, kind::kInvalidArgument},
        {"$(touch /tmp/nivo-host-ran)", 502, kind::kInvalidArgument},
        {"/etc/passwd", 502, kind::kInvalidArgument},
        {"[127.0.0.1", 502, kind::kInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        TcpSettings s;
        s.host = c.host;
        s.port = c.port;
        s.timeout = kTimeout;
        auto client = modbus::makeTcpClient(s);
        EXPECT_FALSE(client->open());
        EXPECT_FALSE(client->isOpen());
        ASSERT_TRUE(client->lastOpenError().has_value());
        EXPECT_EQ(client->lastOpenError()->kind, c.kind) << client->lastOpenError()->message;
    }
    EXPECT_NE(access("/tmp/nivo-host-ran", F_OK), 0);
}

// A port nobody listens on: bind one, note its number, let it go.
int unusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(TcpOpenTest, RefusedConnectionIsReportedNotThrown) {
    const int port = unusedPort();
    ASSERT_NE(port, 0);
    TcpSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.timeout = kTimeout;
    auto client = modbus::makeTcpClient(s);
    EXPECT_FALSE(client->open());
    ASSERT_TRUE(client->lastOpenError().has_value());
    EXPECT_EQ(client->lastOpenError()->message,
              "connection refused by 127.0.0.1:" + std::to_string(port));
    const RequestResult r = client->readHoldingRegisters(0, 1, 42);
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, kind::kConnection);
}

}  // namespace
}  // namespace nivo::test
