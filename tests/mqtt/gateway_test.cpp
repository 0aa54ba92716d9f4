// nivo-cli as a gateway against a real mosquitto broker started by the test, with mosquitto_sub
// as the dashboard: the readings, the stations' and the gateway's retained statuses, a broker
// that restarts or is away, logins, TLS and the will.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/station.h"
#include "tests/mqtt/test_broker.h"
#include "tests/support/child_process.h"

namespace nivo {
namespace {

using namespace std::chrono_literals;
using test::after;
using test::ChildProcess;
using test::TestBroker;

// Only guards against a hang: every wait here ends in seconds when the code is right.
constexpr auto kGuard = 60s;
constexpr char kGatewayId[] = "gw-test";
constexpr char kProbeTopic[] = "nivo/probe";

struct Published {
    std::string topic;
    std::string payload;
};

QJsonObject objectOf(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// The JSON as read --format json prints it, less what differs from read to read.
std::string withoutTimeAndTry(const std::string& json) {
    static const std::regex kTimeAndTry(R"re("time":"[^"]*","try":[0-9]+,)re");
    return std::regex_replace(json, kTimeAndTry, "");
}

int tryOf(const std::string& payload) {
    return objectOf(payload).value("try").toInt();
}

bool runs(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess p(program, args);
    return p.wait(after(kGuard)) == 0;
}

// A dashboard: mosquitto_sub on everything under nivo/, lines "topic payload".
class Subscriber {
public:
    Subscriber(const TestBroker& broker, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                                      "-t", "nivo/#",    "-v", "-q",
                                      "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<ChildProcess>(test::kSubscriberProgram, args);
        // Subscribed once a probe published after it comes back.
        const auto end = after(kGuard);
        while (std::chrono::steady_clock::now() < end) {
            runs("/usr/bin/mosquitto_pub", {"-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                                            "-t", kProbeTopic, "-m", "ready"});
            const auto line = process_->nextLine(after(200ms));
            if (line && line->rfind(kProbeTopic, 0) == 0) return;
        }
        ADD_FAILURE() << "the subscriber never got its probe: " << process_->err;
    }

    // The next message that is not a probe, or nullopt at the deadline.
    std::optional<Published> next(test::Deadline deadline) {
        while (auto line = process_->nextLine(deadline)) {
            const size_t space = line->find(' ');
            Published p{line->substr(0, space),
                        space == std::string::npos ? std::string() : line->substr(space + 1)};
            if (p.topic != kProbeTopic) return p;
        }
        return std::nullopt;
    }

    // Messages until one on `topic` whose payload holds `text` (included), or the deadline.
    std::vector<Published> until(const std::string& topic, const std::string& text) {
        std::vector<Published> out;
        const auto end = after(kGuard);
        while (auto p = next(end)) {
            out.push_back(*p);
            if (p->topic == topic && p->payload.find(text) != std::string::npos) return out;
        }
        ADD_FAILURE() << "no message on " << topic << " with " << text;
        return out;
    }

private:
    std::unique_ptr<ChildProcess> process_;
};

// The retained message of a topic, as a subscriber that comes later gets it.
std::string retained(const TestBroker& broker, const std::string& topic) {
    ChildProcess p(test::kSubscriberProgram,
                   {"-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic, "-C", "1",
                    "-W", "10"});
    (void)p.wait(after(kGuard));
    return p.out.empty() ? std::string() : p.out.substr(0, p.out.find('\n'));
}

class MqttGateway : public ::testing::Test {
protected:
    // A station whose whole block is pinned, so two reads differ only in their time and try.
    std::string addStation() {
        auto station = std::make_unique<sim::Station>();
        const std::vector<uint16_t> block = {900, 850,   1234, 1200, 250, 9750,
                                             3,   65533, 2512, 3099, 2450};
        for (uint16_t reg = 0; reg < block.size(); ++reg)
            station->setReg(reg, block[reg]);
        const uint16_t port = station->listenTcp();
        EXPECT_NE(port, 0);
        stations_.push_back(std::move(station));
        return "127.0.0.1:" + std::to_string(port);
    }

    // nivo-cli reading `hosts` into the broker, with `extra` after `read`.
    std::unique_ptr<ChildProcess> gateway(const std::vector<std::string>& hosts,
                                          const std::vector<std::string>& extra,
                                          const std::vector<std::string>& environment = {}) {
        std::vector<std::string> args;
        for (const std::string& h : hosts) {
            args.push_back("--tcp");
            args.push_back(h);
        }
        args.insert(args.end(), {"read", "--mqtt", broker_.address(), "--client-id", kGatewayId});
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(NIVO_CLI_PROGRAM, args, environment);
    }

    TestBroker broker_;
    std::vector<std::unique_ptr<sim::Station>> stations_;
};

const std::string kGatewayStatus = std::string("nivo/gateway/") + kGatewayId + "/status";

std::string readingTopic(const std::string& host) {
    return "nivo/" + host + "/reading";
}

TEST_F(MqttGateway, ReadingsArriveAsReadFormatJsonPrintsThemAndStatusesFollow) {
    ASSERT_TRUE(broker_.start());
    const std::vector<std::string> hosts = {addStation(), addStation(), addStation()};
    Subscriber dashboard(broker_);
    auto gw = gateway(hosts, {"--every", "0.2", "--count", "2"});
    const std::vector<Published> got = dashboard.until(kGatewayStatus, "\"stopped\"");
    EXPECT_EQ(gw->wait(after(kGuard)), 0) << gw->err;
    EXPECT_EQ(gw->out, "") << "nothing on standard output";

    // What the same stations give to `read --format json`, by host.
    std::vector<std::string> readArgs;
    for (const std::string& h : hosts)
        readArgs.insert(readArgs.end(), {"--tcp", h});
    readArgs.insert(readArgs.end(), {"read", "--format", "json"});
    ChildProcess read(NIVO_CLI_PROGRAM, readArgs);
    ASSERT_EQ(read.wait(after(kGuard)), 0) << read.err;
    std::map<std::string, std::string> printed;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);)
        printed[objectOf(line).value("host").toString().toStdString()] = withoutTimeAndTry(line);

    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().topic, kGatewayStatus);
    EXPECT_EQ(objectOf(got.front().payload).value("status").toString(), "online");
    for (const std::string& host : hosts) {
        std::vector<int> tries;
        int statuses = 0;
        for (const Published& p : got) {
            if (p.topic == readingTopic(host)) {
                EXPECT_EQ(withoutTimeAndTry(p.payload), printed[host]);
                tries.push_back(tryOf(p.payload));
            }
            if (p.topic == "nivo/" + host + "/status") {
                ++statuses;
                EXPECT_EQ(objectOf(p.payload).value("status").toString(), "online");
            }
        }
        EXPECT_EQ(tries, (std::vector<int>{1, 2})) << host;
        EXPECT_EQ(statuses, 1) << host << ": a status only when it changes";
    }
    EXPECT_EQ(objectOf(retained(broker_, kGatewayStatus)).value("reason").toString(), "stopped");
}

TEST_F(MqttGateway, ASilentStationsRetainedStatusSaysOfflineAndWhy) {
    ASSERT_TRUE(broker_.start());
    const std::string host = addStation();
    // The first request is answered and every one after it is not, whenever they come: a late
    // delay of nothing answers in time.
    stations_[0]->setLateDelay(std::chrono::milliseconds(0));
    stations_[0]->injectFault(sim::Fault::Late, 1);
    stations_[0]->injectFault(sim::Fault::Silent, -1);
    Subscriber dashboard(broker_);
    auto gw = gateway({host}, {"--every", "0.2", "--count", "2", "--timeout", "1"});
    const std::vector<Published> got = dashboard.until(kGatewayStatus, "\"stopped\"");
    EXPECT_EQ(gw->wait(after(kGuard)), 3) << gw->err;

    // The reason is what `read` says of the same silent station.
    ChildProcess read(NIVO_CLI_PROGRAM, {"--tcp", host, "--timeout", "1", "read"});
    EXPECT_EQ(read.wait(after(kGuard)), 3);
    const std::string said = read.err.substr(read.err.find(": ") + 2);
    const QJsonObject status = objectOf(retained(broker_, "nivo/" + host + "/status"));
    EXPECT_EQ(status.value("status").toString(), "offline");
    EXPECT_EQ(status.value("reason").toString().toStdString() + "\n", said);
    std::optional<std::string> firstReading;
    for (const Published& p : got) {
        if (p.topic == readingTopic(host) && !firstReading) firstReading = p.payload;
    }
    ASSERT_TRUE(firstReading);
    EXPECT_EQ(status.value("last_good_read").toString(),
              objectOf(*firstReading).value("time").toString());
    EXPECT_TRUE(status.value("next_try").isNull()) << "the last round was read";
    EXPECT_NE(gw->err.find(host + ": offline: "), std::string::npos) << gw->err;
}

TEST_F(MqttGateway, ABrokerRestartLosesNoReadingAndKeepsEachStationsOrder) {
    // The dashboard's session and queue outlive the restart, as on a plant's broker.
    ASSERT_TRUE(broker_.start(
        {"allow_anonymous true", "persistence true", "persistence_location " + broker_.path("")}));
    const std::vector<std::string> hosts = {addStation(), addStation()};
    constexpr int kReads = 40;
    Subscriber dashboard(broker_, {"-c", "-i", "nivo-test-dashboard"});
    auto gw = gateway(hosts, {"--every", "0.1", "--count", std::to_string(kReads)});
    const std::vector<Published> early = dashboard.until(readingTopic(hosts[0]), "\"try\":5");
    broker_.stop();
    // Reads go on while the broker is away.
    const size_t before = stations_[0]->requests().size();
    EXPECT_TRUE(stations_[0]->waitForRequests(before + 10, kGuard));
    ASSERT_TRUE(broker_.restart());
    EXPECT_EQ(gw->wait(after(kGuard)), 0) << gw->err;
    EXPECT_NE(gw->err.find("lost the broker"), std::string::npos) << gw->err;

    std::map<std::string, std::vector<int>> tries;
    std::set<std::string> finished;
    const auto take = [&](const Published& p) {
        for (const std::string& h : hosts) {
            if (p.topic != readingTopic(h)) continue;
            tries[h].push_back(tryOf(p.payload));
            if (tries[h].back() == kReads) finished.insert(h);
        }
    };
    for (const Published& p : early)
        take(p);
    const auto end = after(kGuard);
    while (finished.size() < hosts.size()) {
        const auto p = dashboard.next(end);
        if (!p) break;
        take(*p);
    }
    for (const std::string& h : hosts) {
        const std::vector<int>& got = tries[h];
        // QoS 1 may deliver a message twice, never out of order.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << h;
        const std::set<int> distinct(got.begin(), got.end());
        EXPECT_EQ(distinct.size(), static_cast<size_t>(kReads)) << h;
        EXPECT_EQ(*distinct.begin(), 1) << h;
    }
}

TEST_F(MqttGateway, ABrokerThatForgotTheRetainedStatusesGetsThemAgain) {
    ASSERT_TRUE(broker_.start());  // no store: a restart forgets every retained message
    const std::string host = addStation();
    Subscriber dashboard(broker_);
    auto gw = gateway({host}, {"--every", "0.2"});
    (void)dashboard.until("nivo/" + host + "/status", "online");
    broker_.stop();
    ASSERT_TRUE(broker_.restart());
    // The station never changed state, yet a dashboard that comes now learns it.
    const std::string status = retained(broker_, "nivo/" + host + "/status");
    EXPECT_EQ(objectOf(status).value("status").toString(), "online") << status;
    gw->signal(SIGINT);
    EXPECT_EQ(gw->wait(after(kGuard)), 130) << gw->err;
}

TEST_F(MqttGateway, BeyondTheQueueBoundTheOldestAreDroppedAndCounted) {
    ASSERT_TRUE(broker_.start());
    const std::string host = addStation();
    Subscriber dashboard(broker_);
    // A broker that takes the connection and never answers: the reads go on regardless.
    broker_.pause();
    auto gw = gateway({host}, {"--every", "0.05", "--count", "20", "--mqtt-queue", "5"});
    ASSERT_TRUE(gw->waitForError("reads done", after(kGuard))) << gw->err;
    broker_.resume();
    // Readings that never reached the broker are output lost.
    EXPECT_EQ(gw->wait(after(kGuard)), 4) << gw->err;
    EXPECT_NE(gw->err.find("15 readings dropped so far"), std::string::npos) << gw->err;

    std::vector<int> tries;
    std::optional<QJsonObject> dropped;
    for (const Published& p : dashboard.until(kGatewayStatus, "\"stopped\"")) {
        if (p.topic == readingTopic(host)) tries.push_back(tryOf(p.payload));
        if (p.topic == std::string("nivo/gateway/") + kGatewayId + "/dropped") {
            dropped = objectOf(p.payload);
        }
    }
    EXPECT_EQ(tries, (std::vector<int>{16, 17, 18, 19, 20}));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->value("dropped").toInt(), 15);
    EXPECT_EQ(dropped->value("queue_bound").toInt(), 5);
}

TEST_F(MqttGateway, LoginsWithThePasswordFromAFileOrTheEnvironment) {
    ASSERT_TRUE(broker_.addUser("plant", "s3cret-Pw"));
    ASSERT_TRUE(
        broker_.start({"allow_anonymous false", "password_file " + broker_.path("passwords")}));
    broker_.writeFile("right", "s3cret-Pw\n");
    broker_.writeFile("wrong", "guess-Pw\n");
    const std::string host = addStation();
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> environment;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--mqtt-user", "plant", "--mqtt-password-file", broker_.path("right")},
         {},
         0,
         "connected to the broker"},
        {{"--mqtt-user", "plant"}, {"NIVO_MQTT_PASSWORD=s3cret-Pw"}, 0, "connected to the broker"},
        {{"--mqtt-user", "plant", "--mqtt-password-file", broker_.path("wrong")},
         {},
         3,
         "refused the connection: Connection Refused: not authorised"},
        {{"--mqtt-user", "plant"}, {"NIVO_MQTT_PASSWORD=guess-Pw"}, 3, "not authorised"},
        {{}, {}, 3, "not authorised"},
        {{"--mqtt-user", "plant", "--mqtt-password-file", broker_.path("none")},
         {},
         2,
         "cannot read the password file"},
    };
    for (const Case& c : cases) {
        // A login that is refused ends the gateway at start, though it would read on forever.
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--every", "0.2"});
        if (c.status == 0) options.insert(options.end(), {"--count", "1"});
        auto gw = gateway({host}, options, c.environment);
        EXPECT_EQ(gw->wait(after(kGuard)), c.status) << gw->err;
        EXPECT_NE(gw->err.find(c.said), std::string::npos) << gw->err;
        for (const char* password : {"s3cret-Pw", "guess-Pw"})
            EXPECT_EQ(gw->err.find(password), std::string::npos) << "never the password";
    }
}

TEST_F(MqttGateway, TlsWithTheBrokersCaAndNotWithAnother) {
    const auto cert = [&](const std::string& name) { return broker_.path(name); };
    for (const char* ca : {"ca", "other"}) {
        ASSERT_TRUE(runs("/usr/bin/openssl",
                         {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                          std::string("/CN=") + ca, "-keyout", cert(std::string(ca) + ".key"),
                          "-out", cert(std::string(ca) + ".crt")}));
    }
    broker_.writeFile("san.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ASSERT_TRUE(
        runs("/usr/bin/openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                                  "-keyout", cert("server.key"), "-out", cert("server.csr")}));
    ASSERT_TRUE(
        runs("/usr/bin/openssl", {"x509", "-req", "-days", "1", "-in", cert("server.csr"), "-CA",
                                  cert("ca.crt"), "-CAkey", cert("ca.key"), "-CAcreateserial",
                                  "-extfile", cert("san.cnf"), "-out", cert("server.crt")}));
    ASSERT_TRUE(broker_.start({"allow_anonymous true", "cafile " + cert("ca.crt"),
                               "certfile " + cert("server.crt"), "keyfile " + cert("server.key")}));
    const std::string host = addStation();
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--mqtt-ca", cert("ca.crt")}, 0, "connected to the broker"},
        {{"--mqtt-ca", cert("other.crt")}, 3, "certificate verify failed"},
        {{"--mqtt-insecure"}, 0, "connected to the broker"},
        {{"--mqtt-ca", cert("absent.crt")}, 2, "--mqtt-ca " + cert("absent.crt")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--every", "0.2"});
        if (c.status == 0) options.insert(options.end(), {"--count", "1"});
        auto gw = gateway({host}, options);
        EXPECT_EQ(gw->wait(after(kGuard)), c.status) << gw->err;
        EXPECT_NE(gw->err.find(c.said), std::string::npos) << gw->err;
    }
}

TEST_F(MqttGateway, AKilledGatewaysWillSaysItIsOffline) {
    ASSERT_TRUE(broker_.start());
    const std::string host = addStation();
    Subscriber dashboard(broker_);
    auto gw = gateway({host}, {"--every", "0.2"});
    (void)dashboard.until(readingTopic(host), "\"try\":1");
    gw->signal(SIGKILL);
    const std::vector<Published> got = dashboard.until(kGatewayStatus, "offline");
    ASSERT_FALSE(got.empty());
    const QJsonObject will = objectOf(got.back().payload);
    EXPECT_EQ(will.value("reason").toString(), "connection lost");
    EXPECT_EQ(objectOf(retained(broker_, kGatewayStatus)).value("status").toString(), "offline");
}

// The gateway's end over a link that holds the broker's replies up for longer than the end's
// wait: the broker takes every reading, but the gateway learns of it too late, so more readings
// wait than the client may hold unacknowledged and its "stopped" never leaves the queue. Then it
// must not say goodbye, or the broker drops the will and keeps the gateway "online" for good.
TEST_F(MqttGateway, ALastWordTheBrokerNeverTookLeavesTheWillToSayOffline) {
    ASSERT_TRUE(broker_.start());
    // Longer than the 3 s the end waits after Ctrl+C: "stopped" waits behind several windows.
    test::SlowRepliesProxy slow(broker_.port(), std::chrono::seconds(4));
    std::vector<std::string> hosts;
    for (int i = 0; i < 4; ++i)
        hosts.push_back(addStation());
    Subscriber dashboard(broker_);
    std::vector<std::string> args;
    for (const std::string& h : hosts)
        args.insert(args.end(), {"--tcp", h});
    args.insert(args.end(),
                {"read", "--every", "0.02", "--mqtt", slow.address(), "--client-id", kGatewayId});
    ChildProcess gw(NIVO_CLI_PROGRAM, args);
    // The gateway's own "online" reached the broker (its reply is still held up).
    (void)dashboard.until(kGatewayStatus, "online");
    // Past the client's window of 100 unacknowledged messages, with some to spare.
    constexpr size_t kBacklogPerStation = 75;
    for (const auto& station : stations_)
        ASSERT_TRUE(station->waitForRequests(kBacklogPerStation, kGuard));
    gw.signal(SIGINT);
    EXPECT_EQ(gw.wait(after(kGuard)), 4) << gw.err;
    EXPECT_NE(gw.err.find("messages not delivered"), std::string::npos) << gw.err;
    const std::vector<Published> got = dashboard.until(kGatewayStatus, "offline");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(objectOf(got.back().payload).value("reason").toString(), "connection lost");
    EXPECT_EQ(objectOf(retained(broker_, kGatewayStatus)).value("status").toString(), "offline");
}

// Ctrl+C and SIGTERM (systemctl stop, docker stop, timeout) end the gateway in the same order,
// also while a station that never answers is being read with a long time-out: the read ends at
// once, the readings are delivered, "stopped" is the last word, and the read cut off says
// nothing of its station.
TEST_F(MqttGateway, CtrlCOrSigtermEndsTheGatewayInOrderAlsoDuringASilentStationsRead) {
    ASSERT_TRUE(broker_.start());
    const std::string live = addStation();
    const std::string silent = addStation();
    stations_[1]->injectFault(sim::Fault::Silent, -1);
    struct Case {
        int signal;
        int status;
        const char* hardExit;
    };
    for (const Case& c : {Case{SIGINT, 130, "nivo-cli: interrupted"},
                          Case{SIGTERM, 143, "nivo-cli: terminated\n"}}) {
        SCOPED_TRACE(c.status);
        stations_[1]->clearRequests();
        Subscriber dashboard(broker_);
        auto gw = gateway({live, silent}, {"--every", "0.2", "--timeout", "60"});
        (void)dashboard.until(readingTopic(live), "\"try\":1");
        ASSERT_TRUE(stations_[1]->waitForRequests(1, kGuard));
        gw->signal(c.signal);
        const std::vector<Published> got = dashboard.until(kGatewayStatus, "\"stopped\"");
        EXPECT_EQ(gw->wait(after(kGuard)), c.status) << gw->err;
        EXPECT_EQ(gw->err.find(c.hardExit), std::string::npos) << gw->err;
        EXPECT_EQ(gw->err.find("not delivered"), std::string::npos) << gw->err;
        for (const Published& p : got)
            EXPECT_NE(p.topic, "nivo/" + silent + "/status") << p.payload;
        EXPECT_EQ(stations_[1]->requests().size(), 1U) << "no send after the stop";
        EXPECT_EQ(objectOf(retained(broker_, kGatewayStatus)).value("reason").toString(),
                  "stopped");
    }
}

// A serial device named in another encoding than UTF-8: its topic and its readings' JSON carry
// U+FFFD for the byte, and nothing is refused.
TEST_F(MqttGateway, AStationNameThatIsNotUtf8IsPublishedAllTheSame) {
    ASSERT_TRUE(broker_.start());
    sim::Station station;
    const std::string pty = station.openPty();
    ASSERT_FALSE(pty.empty());
    const std::string device = broker_.path("tty\xE9");
    ASSERT_EQ(::symlink(pty.c_str(), device.c_str()), 0);
    Subscriber dashboard(broker_);
    auto gw = std::make_unique<ChildProcess>(
        NIVO_CLI_PROGRAM, std::vector<std::string>{"--serial", device, "read", "--mqtt",
                                                   broker_.address(), "--client-id", kGatewayId});
    std::string level = broker_.path("tty");
    std::replace(level.begin(), level.end(), '/', '_');
    level += "\xEF\xBF\xBD";
    const std::vector<Published> got = dashboard.until("nivo/" + level + "/reading", "\"ok\"");
    EXPECT_EQ(gw->wait(after(kGuard)), 0) << gw->err;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(objectOf(got.back().payload).value("host").toString(),
              QString::fromUtf8(broker_.path("tty").c_str()) + QChar(0xFFFD));
}

// A station that stopped answering is tried with one send and ever less often; the others stay on
// their cadence, and it is back on its own from its first answer.
TEST_F(MqttGateway, ASilentStationIsTriedWithOneSendAndLessOftenUntilItAnswersAgain) {
    ASSERT_TRUE(broker_.start());
    const std::string live = addStation();
    {
        // Each try one send: as many requests as offline statuses (one more for a try the stop
        // cut off), where the link's retries would send four a try.
        const std::string silent = addStation();
        stations_[1]->injectFault(sim::Fault::Silent, -1);
        Subscriber dashboard(broker_);
        auto gw = gateway({live, silent}, {"--every", "0.2", "--timeout", "1"});
        (void)dashboard.until("nivo/" + silent + "/status", "offline");
        (void)dashboard.until("nivo/" + silent + "/status", "offline");
        gw->signal(SIGINT);
        size_t offline = 2;
        for (const Published& p : dashboard.until(kGatewayStatus, "\"stopped\"")) {
            if (p.topic == "nivo/" + silent + "/status") {
                ++offline;
                EXPECT_FALSE(objectOf(p.payload).value("next_try").toString().isEmpty());
            }
        }
        EXPECT_EQ(gw->wait(after(kGuard)), 130) << gw->err;
        // The station may take in its last request after the gateway has told of it.
        EXPECT_TRUE(stations_[1]->waitForRequests(offline, kGuard));
        const size_t sends = stations_[1]->requests().size();
        EXPECT_LE(sends, offline + 1) << sends << " sends for " << offline << " tries";
    }
    // A station whose port refuses connections fails at once: only the back-off spaces its tries.
    sim::Station dead;
    const uint16_t port = dead.listenTcp();
    ASSERT_NE(port, 0);
    dead.stopTcp();
    const std::string deadHost = "127.0.0.1:" + std::to_string(port);
    const std::string deadStatus = "nivo/" + deadHost + "/status";
    Subscriber dashboard(broker_);
    auto gw = gateway({live, deadHost}, {"--every", "0.1"});
    constexpr int kLiveReads = 20;
    std::vector<double> waits;  // from each offline status to the next try it names
    for (const Published& p :
         dashboard.until(readingTopic(live), "\"try\":" + std::to_string(kLiveReads))) {
        if (p.topic != deadStatus) continue;
        const QJsonObject o = objectOf(p.payload);
        const auto at = [&o](const char* key) {
            return QDateTime::fromString(o.value(key).toString(), Qt::ISODateWithMs);
        };
        waits.push_back(static_cast<double>(at("time").msecsTo(at("next_try"))) / 1000.0);
    }
    // Every round would be 20 tries; doubling from 0.1 s, a handful.
    ASSERT_GE(waits.size(), 3U);
    EXPECT_LE(waits.size(), 10U);
    EXPECT_GE(waits.back(), 2 * waits.front() + 0.1) << "the waits grow";
    // It answers again: back on its cadence from the first answer, a reading every round.
    ASSERT_EQ(dead.listenTcp("127.0.0.1", port), port);
    std::vector<int> liveTries;
    int deadReadings = 0;
    const auto end = after(kGuard);
    while (deadReadings < 3) {
        const auto p = dashboard.next(end);
        ASSERT_TRUE(p);
        if (p->topic == readingTopic(deadHost)) ++deadReadings;
        if (p->topic == readingTopic(live) && deadReadings > 0)
            liveTries.push_back(tryOf(p->payload));
    }
    // Between its first and third reading the live station read a few times, not the tens of a
    // station still backing off.
    EXPECT_LE(liveTries.size(), 8U);
    gw->signal(SIGINT);
    EXPECT_EQ(gw->wait(after(kGuard)), 130) << gw->err;
    EXPECT_NE(gw->err.find(deadHost + ": online again"), std::string::npos) << gw->err;
}

}  // namespace
}  // namespace nivo
