// The TCP side: what a failure does to the connection, how retries count, transaction ids, and
// which hosts and ports open() accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "modbus/client.h"
#include "modbus/transport/byte_link.h"
#include "modbus/transport/tcp_socket.h"
#include "tests/support/modbus_tcp_peer.h"
#include "tests/support/scripted_byte_link.h"

namespace nivo::test {
namespace {

using modbus::ErrorKind;
using modbus::RequestResult;
using modbus::TcpSettings;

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
    bool keepOpen;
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
    s.keepOpenAfterFailure = c.keepOpen;
    s.retries = c.retries;
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open());

    const RequestResult r = client->request(modbus::readHoldingRegisters(0, 11), 42);
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, ErrorKind::NoReply);
    EXPECT_EQ(r.error().message,
              "no reply from 127.0.0.1:" + std::to_string(peer.port()) + " within 0.2 s");
    EXPECT_EQ(client->isOpen(), c.keepOpen);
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

    const RequestResult r = client->request(modbus::readHoldingRegisters(0, 2), 42);
    ASSERT_TRUE(r.answered()) << r.error().message;
    EXPECT_EQ(r.response().registers, peerWords(1, 2));
    EXPECT_EQ(peer.connections(), 2U);
    EXPECT_TRUE(client->isOpen());
}

TEST(TcpRetryTest, AnswersAndCompleteBadRepliesAreNotRetried) {
    ScriptedTcpPeer peer;
    ASSERT_TRUE(peer.listening());
    peer.setScript([&peer](const PeerRequest& r) {
        if (r.index == 0) return PeerReply{{peer.frame(r, Bytes{0x83, 0x04})}};
        return PeerReply{{peer.frame(r, Bytes{0x04, 0x02, 0x00, 0x00})}};  // wrong function
    });
    TcpSettings s = settingsFor(peer);
    s.retries = 3;
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open());

    const RequestResult exception = client->request(modbus::readHoldingRegisters(0, 1), 42);
    ASSERT_TRUE(exception.errorResponse());
    EXPECT_EQ(exception.response().exceptionCode, modbus::ExceptionCode::ServerDeviceFailure);
    const RequestResult wrong = client->request(modbus::readHoldingRegisters(0, 1), 42);
    ASSERT_TRUE(wrong.raised());
    EXPECT_EQ(wrong.error().kind, ErrorKind::Framing);
    EXPECT_EQ(peer.requestCount(), 2U);
}

TEST(TcpTransactionTest, EachRequestCarriesTheNextId) {
    ScriptedTcpPeer peer;
    ASSERT_TRUE(peer.listening());
    auto client = modbus::makeTcpClient(settingsFor(peer));
    ASSERT_TRUE(client->open());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), 42).answered());
    client->close();
    ASSERT_TRUE(client->open());
    ASSERT_TRUE(client->request(modbus::writeMultipleRegisters(0, std::vector<uint16_t>{1}), 42)
                    .answered());

    const auto sent = peer.requests();
    ASSERT_EQ(sent.size(), 4U);
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].transaction, static_cast<uint16_t>(sent[i - 1].transaction + 1));
    }
}

// A late reply that is still arriving when the next request goes out: its first bytes wait in
// the socket, the rest follows the request. It must be skipped whole by its transaction id, not
// cut in two (which would misframe the answer that follows and cost the connection).
TEST(TcpTransactionTest, LateReplyStraddlingTheNextRequestIsSkippedWhole) {
    constexpr size_t kFirstPart = 5;
    ScriptedTcpPeer peer;
    ASSERT_TRUE(peer.listening());
    Bytes rest;
    // The first part goes out only once the client has given up on the first request: the
    // peer waits for the test's word, not for a time that a slow machine might overrun.
    std::promise<void> gaveUp;
    const std::shared_future<void> clientGaveUp = gaveUp.get_future().share();
    peer.setScript([&](const PeerRequest& r) {
        if (r.index == 0) {
            clientGaveUp.wait();
            const Bytes late = peer.frame(r, goodReplyPdu(r));
            rest.assign(late.begin() + kFirstPart, late.end());
            return PeerReply{{Bytes(late.begin(), late.begin() + kFirstPart)}};
        }
        return PeerReply{{rest, peer.frame(r, goodReplyPdu(r))}};
    });
    TcpSettings s = settingsFor(peer);
    s.keepOpenAfterFailure = true;
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open());

    const RequestResult first = client->request(modbus::readHoldingRegisters(0, 2), 42);
    gaveUp.set_value();
    ASSERT_TRUE(first.raised());
    EXPECT_EQ(first.error().kind, ErrorKind::NoReply);
    ASSERT_TRUE(peer.waitHandled(1, kPeerDone));  // the first part is in the client's socket

    const RequestResult second = client->request(modbus::readHoldingRegisters(0, 2), 42);
    ASSERT_TRUE(second.answered()) << modbus::errorText(second.error());
    EXPECT_EQ(second.response().registers, peerWords(1, 2));
    EXPECT_TRUE(client->isOpen());
    EXPECT_EQ(peer.connections(), 1U);
}

// Transaction ids wrap from 65535 to 0. Across the wrap a late reply to 65535 is still "sent
// earlier" and skipped, and an id this connection never sent is still refused. Driven through a
// scripted stream: 65536 requests over a socket would take seconds.
TEST(TcpTransactionTest, IdsWrapAroundAndEarlierStaysEarlierAcrossTheWrap) {
    constexpr uint16_t kLastId = 0xFFFF;
    constexpr uint16_t kReconnectAt = 0xFFFE;  // a fresh connection sends 65534, 65535, 0, 1
    constexpr uint16_t kNeverSent = 0xFFFD;    // before the fresh connection's first id
    constexpr size_t kTransactionAt = 0;
    auto owned = std::make_unique<ScriptedByteLink>();
    ScriptedByteLink& link = *owned;
    // Each answer carries its request's transaction id as the register value; `before` goes
    // out first when set.
    std::optional<uint16_t> before;
    const auto reply = [](uint16_t id) {
        return modbus::tcpFrame(
            id, 42,
            Bytes{modbus::kFnReadHoldingRegisters, 2, static_cast<uint8_t>(id >> 8),
                  static_cast<uint8_t>(id & 0xFF)});
    };
    link.setOnWrite([&](std::span<const uint8_t> written, ScriptedByteLink& l) {
        const auto id =
            static_cast<uint16_t>((written[kTransactionAt] << 8) | written[kTransactionAt + 1]);
        if (before) l.pushBytes(reply(*std::exchange(before, std::nullopt)));
        l.pushBytes(reply(id));
    });
    TcpSettings s;
    s.host = "127.0.0.1";
    s.timeout = kTimeout;
    auto client = modbus::makeTcpClient(s, std::move(owned));
    ASSERT_TRUE(client->open());

    const auto readId = [&] {
        const RequestResult r = client->request(modbus::readHoldingRegisters(0, 1), 42);
        return r.answered() ? std::optional<uint16_t>(r.response().registers.at(0)) : std::nullopt;
    };
    for (uint32_t id = 1; id < kReconnectAt; ++id)
        ASSERT_EQ(readId(), id);
    client->close();
    ASSERT_TRUE(client->open());
    EXPECT_EQ(readId(), kReconnectAt);
    EXPECT_EQ(readId(), kLastId);

    before = kLastId;  // the answer to 65535 again, late, ahead of the answer to 0
    EXPECT_EQ(readId(), 0U);
    EXPECT_TRUE(client->isOpen());

    before = kNeverSent;  // sent on the old connection only: nobody asked for it here
    const RequestResult r = client->request(modbus::readHoldingRegisters(0, 1), 42);
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, ErrorKind::Framing);
    EXPECT_FALSE(client->isOpen());
}

// A peer that answers the first request, then sends copies of that answer without end: from
// before the second request goes out, or from the moment it arrives. The flood is bounded only
// so that a client which never gives up still ends the test; it lasts far past the time-out.
class FloodingLink final : public modbus::ByteLink {
public:
    enum class From { BeforeTheRequest, AfterTheRequest };
    explicit FloodingLink(From from) : from_(from) {}

    [[nodiscard]] std::optional<modbus::Error> open(modbus::Clock::time_point) override {
        open_ = true;
        return std::nullopt;
    }
    void close() override { open_ = false; }
    [[nodiscard]] bool isOpen() const override { return open_; }

    [[nodiscard]] modbus::IoOutcome writeAll(std::span<const uint8_t> bytes,
                                             modbus::Clock::time_point) override {
        ++writes_;
        if (writes_ == 1) {
            const auto id = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
            answer_ = modbus::tcpFrame(id, 42, Bytes{modbus::kFnReadHoldingRegisters, 2, 0, 7});
            queued_ = answer_;
        }
        const bool floodNow = from_ == From::AfterTheRequest ? writes_ == 2 : writes_ == 1;
        if (floodNow) floodEnds_ = modbus::Clock::now() + kFloodFor;
        return {modbus::IoStatus::Ok, bytes.size(), 0};
    }

    [[nodiscard]] modbus::IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                             modbus::Clock::time_point) override {
        if (!queued_.empty()) return give(out, max);
        if (!floodEnds_ || (from_ == From::AfterTheRequest && writes_ < 2))
            return {modbus::IoStatus::TimedOut, 0, 0};
        if (modbus::Clock::now() >= *floodEnds_) {
            exhausted_ = true;
            return {modbus::IoStatus::TimedOut, 0, 0};
        }
        queued_ = answer_;
        return give(out, max);
    }

    // Whether the flood ran out before the client stopped reading it.
    [[nodiscard]] bool exhausted() const { return exhausted_; }

private:
    static constexpr std::chrono::seconds kFloodFor{3};

    modbus::IoOutcome give(std::vector<uint8_t>& out, size_t max) {
        const size_t take = std::min(max, queued_.size());
        out.insert(out.end(), queued_.begin(), queued_.begin() + static_cast<ptrdiff_t>(take));
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<ptrdiff_t>(take));
        return {modbus::IoStatus::Ok, take, 0};
    }

    From from_;
    Bytes answer_;
    Bytes queued_;
    size_t writes_ = 0;
    std::optional<modbus::Clock::time_point> floodEnds_;
    bool open_ = false;
    bool exhausted_ = false;
};

class TcpFloodTest : public ::testing::TestWithParam<FloodingLink::From> {};

// Copies of an old answer that never stop coming are late replies, skipped one by one; they must
// not hold the request past its deadline, nor keep it from going out.
TEST_P(TcpFloodTest, CopiesOfAnOldAnswerEndTheRequestAtItsDeadline) {
    auto owned = std::make_unique<FloodingLink>(GetParam());
    const FloodingLink& link = *owned;
    TcpSettings s;
    s.host = "127.0.0.1";
    s.timeout = kTimeout;
    s.keepOpenAfterFailure = true;
    auto client = modbus::makeTcpClient(s, std::move(owned));
    ASSERT_TRUE(client->open());
    ASSERT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), 42).answered());

    const RequestResult flooded = client->request(modbus::readHoldingRegisters(0, 1), 42);
    ASSERT_TRUE(flooded.raised());
    EXPECT_EQ(flooded.error().kind, ErrorKind::NoReply) << flooded.error().message;
    EXPECT_FALSE(link.exhausted()) << "the request waited for the flood to end";
    EXPECT_TRUE(client->isOpen()) << "skipped late replies keep the stream in step";
}

INSTANTIATE_TEST_SUITE_P(Floods, TcpFloodTest,
                         ::testing::Values(FloodingLink::From::BeforeTheRequest,
                                           FloodingLink::From::AfterTheRequest),
                         [](const auto& info) {
                             return info.param == FloodingLink::From::BeforeTheRequest
                                        ? "BeforeTheRequest"
                                        : "AfterTheRequest";
                         });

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
    EXPECT_TRUE(client->request(modbus::readHoldingRegisters(0, 1), 255).answered());
}

INSTANTIATE_TEST_SUITE_P(Hosts, TcpHostTest,
                         ::testing::Values(HostCase{"Localhost", "localhost", Loopback::V4},
                                           HostCase{"Ipv4", "127.0.0.1", Loopback::V4},
                                           HostCase{"Ipv6", "::1", Loopback::V6},
                                           HostCase{"Ipv6Bracketed", "[::1]", Loopback::V6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Text that can't be a host goes nowhere: not to a name server, not to a shell or a file. The
// texts that would run a command try to create a marker in a directory of this test's own, so
// the marker exists only if one of them was run.
TEST(TcpOpenTest, BadHostsAndPortsFailToOpen) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("nivo-host-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(std::filesystem::create_directory(dir)) << dir;
    const std::string marker = (dir / "ran").string();
    struct Case {
        std::string host;
        int port;
        ErrorKind kind;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 0, ErrorKind::InvalidArgument},
        {"127.0.0.1", 70000, ErrorKind::InvalidArgument},
        {"127.0.0.1", -1, ErrorKind::InvalidArgument},
        {"", 502, ErrorKind::InvalidArgument},
        {"no such host", 502, ErrorKind::InvalidArgument},
        {"bad_host", 502, ErrorKind::InvalidArgument},
        {"256.0.0.1", 502, ErrorKind::InvalidArgument},
        {"-leading.hyphen", 502, ErrorKind::InvalidArgument},
        {"$(touch " + marker + ")", 502, ErrorKind::InvalidArgument},
        {"`touch " + marker + "`", 502, ErrorKind::InvalidArgument},
        {"localhost; touch " + marker, 502, ErrorKind::InvalidArgument},
        {"localhost | touch " + marker, 502, ErrorKind::InvalidArgument},
        {marker, 502, ErrorKind::InvalidArgument},
        {"[127.0.0.1", 502, ErrorKind::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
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
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a host text was run as a command";
    std::filesystem::remove_all(dir);
}

// A port nobody listens on: listen on a free one, note its number, let it go.
int unusedPort() {
    const modbus::Socket s = modbus::listenOn("127.0.0.1", 0, 1);
    return s.valid() ? modbus::localPort(s) : 0;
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
    const RequestResult r = client->request(modbus::readHoldingRegisters(0, 1), 42);
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.error().kind, ErrorKind::Connection);
}

// A name no server knows: a clear error naming the host, at the latest at the deadline (a name
// server that takes its time is a time-out), never a hang.
TEST(TcpOpenTest, AHostThatDoesNotResolveFailsByItsDeadline) {
    constexpr auto kMuchLater = std::chrono::seconds(30);
    TcpSettings s;
    s.host = "nivo-no-such-host.invalid";
    s.port = 502;
    s.timeout = modbus::Seconds{1};
    auto client = modbus::makeTcpClient(s);
    auto opened = std::async(std::launch::async, [&client] { return client->open(); });
    ASSERT_EQ(opened.wait_for(kMuchLater), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    ASSERT_TRUE(client->lastOpenError().has_value());
    const modbus::Error e = *client->lastOpenError();
    EXPECT_TRUE(e.kind == ErrorKind::Connection || e.kind == ErrorKind::Timeout) << e.message;
    EXPECT_NE(e.message.find(s.host), std::string::npos) << e.message;
    EXPECT_FALSE(client->isOpen());
}

}  // namespace
}  // namespace nivo::test
