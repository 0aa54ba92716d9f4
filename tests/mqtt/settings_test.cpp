// The gateway's plain parts: the --mqtt options, the password's sources, the topic names, the
// stations' status changes and when a silent station is tried again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>

#include "cli/mqtt/mqtt_settings.h"
#include "cli/mqtt/station_backoff.h"
#include "cli/mqtt/station_status.h"
#include "cli/mqtt/topics.h"
#include "cli/options.h"

namespace nivo::cli::mqtt {
namespace {

// Appends the options to a minimal valid command line and runs both stages, parsing and then
// checkInvocation. A parse refusal fails the test and yields default settings; a failed check is
// only recorded, so the caller's expectations still run. Without --mqtt the result is the defaults
// too.
MqttSettings settingsOf(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--tcp", "h", "read"};
    args.insert(args.end(), options.begin(), options.end());
    auto r = parseArguments(args);
    if (const auto* e = std::get_if<UsageError>(&r)) {
        ADD_FAILURE() << e->message;
        return {};
    }
    const Invocation& inv = std::get<Invocation>(r);
    if (const auto e = checkInvocation(inv)) ADD_FAILURE() << e->message;
    return inv.as<ReadOptions>().mqtt.value_or(MqttSettings{});
}

// The counterpart for options that must be refused: the parser's message if it refuses, else the
// check's. Accepted options give an empty string, in which no expected fragment is found, so a
// wrongly accepted case fails.
std::string refusal(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--tcp", "h", "read"};
    args.insert(args.end(), options.begin(), options.end());
    auto r = parseArguments(args);
    if (const auto* e = std::get_if<UsageError>(&r)) return e->message;
    const auto e = checkInvocation(std::get<Invocation>(r));
    return e ? e->message : std::string();
}

TEST(MqttSettings, DefaultsAndEachOption) {
    const MqttSettings plain = settingsOf({"--mqtt", "broker.plant"});
    EXPECT_EQ(plain.brokerLabel(), "broker.plant:1883");
    EXPECT_EQ(plain.prefix, "nivo");
    EXPECT_EQ(plain.qos, 1);
    EXPECT_EQ(plain.queueBound, 100000);
    EXPECT_FALSE(plain.tls());

    // A CA file alone turns TLS on, and with it the default port moves from 1883 to 8883. The
    // brackets keep the colons of the IPv6 address apart from a port.
    const MqttSettings tls = settingsOf({"--mqtt", "[::1]", "--mqtt-ca", "ca.crt"});
    EXPECT_EQ(tls.brokerLabel(), "[::1]:8883");
    EXPECT_TRUE(tls.tls());
    EXPECT_TRUE(settingsOf({"--mqtt", "b", "--mqtt-insecure"}).tls());

    // The companion options stand before --mqtt here, so their order must not matter. The explicit
    // port 1884 replaces the default.
    const MqttSettings all =
        settingsOf({"--topic", "plant-3/nivo", "--qos", "0", "--client-id", "gw-a", "--mqtt-user",
                    "u", "--mqtt-password-file", "pw", "--mqtt-queue", "5", "--mqtt", "b:1884"});
    EXPECT_EQ(all.brokerLabel(), "b:1884");
    EXPECT_EQ(all.prefix, "plant-3/nivo");
    EXPECT_EQ(all.qos, 0);
    EXPECT_EQ(all.clientId, "gw-a");
    EXPECT_EQ(all.user, "u");
    EXPECT_EQ(all.passwordFile, "pw");
    EXPECT_EQ(all.queueBound, 5);
}

TEST(MqttSettings, RefusedOptionsSayWhy) {
    // Each case pairs options with a fragment of the expected message. Some are refused for a
    // value on its own, others for a combination, such as a password file without a user. "\xE9"
    // is a lone Latin-1 byte and so not valid UTF-8.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--mqtt", "b", "--topic", "a/+/c"}, "--topic must be"},
        {{"--mqtt", "b", "--topic", "a/#"}, "--topic must be"},
        {{"--mqtt", "b", "--topic", "a//c"}, "--topic must be"},
        {{"--mqtt", "b", "--topic", "$SYS"}, "--topic must be"},
        {{"--mqtt", "b", "--topic", ""}, "--topic must be"},
        {{"--mqtt", "b", "--qos", "2"}, "--qos must be 0 or 1"},
        {{"--mqtt", "b", "--client-id", "a/b"}, "--client-id must be"},
        {{"--mqtt", "b", "--client-id", "a+b"}, "--client-id must be"},
        {{"--mqtt", "b", "--client-id", "gw\xE9"}, "--client-id must be"},
        {{"--mqtt", "b", "--client-id", "gw\n1"}, "--client-id must be"},
        {{"--mqtt", "b", "--client-id", std::string(129, 'g')}, "--client-id must be"},
        {{"--mqtt", "b", "--topic", "plant/\xE9"}, "--topic must be"},
        {{"--mqtt", "b", "--topic", "plant/" + std::string(129, 'p')}, "--topic must be"},
        {{"--mqtt", "b", "--mqtt-queue", "0"}, "--mqtt-queue must be a whole number from 1"},
        {{"--mqtt", "b", "--mqtt-password-file", "pw"}, "goes with --mqtt-user"},
        {{"--mqtt", "b", "--mqtt-insecure", "--mqtt-ca", "ca"}, "does not go with --mqtt-ca"},
        {{"--mqtt-user", "u"}, "go with --mqtt HOST[:PORT]"},
        {{"--mqtt", "b", "--mqtt-password", "x"}, "unknown option: --mqtt-password"},
    };
    for (const auto& [options, message] : cases) {
        const std::string got = refusal(options);
        // Only the fragment is searched for, so the rest of the wording may change freely. The
        // last option names the failing case.
        EXPECT_NE(got.find(message), std::string::npos) << options.back() << " -> " << got;
    }
}

TEST(MqttSettings, ThePasswordComesFromTheFileElseTheEnvironment) {
    // In a folder with a non-ASCII name, as a user's own folder may be ("Jürgen").
    const QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    ASSERT_TRUE(QDir(top.path()).mkpath(QStringLiteral("Jürgen")));
    const std::string dir = top.filePath(QStringLiteral("Jürgen")).toStdString();
    const std::string file = dir + "/pw";
    {
        // The block ends the file's life before the first read: the destructor closes it, which
        // flushes the buffered bytes to disk.
        QFile pw(QString::fromStdString(file));
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        // The Windows line end and the second line are there to be left out: the password expected
        // below is "from file", without "\r".
        ASSERT_GT(pw.write("from file\r\nsecond line\n"), 0);
    }
    const std::map<std::string, std::string> env = {{kPasswordVariable, "from env"}};
    // The return type is spelled out because the two returns, nullopt and a string, would not
    // deduce to one type. The map is captured by reference and must outlive the lambda.
    const Environment lookup = [&env](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    const Environment empty = [](const std::string&) { return std::nullopt; };
    // For the cases where reading must succeed. readPassword returns either an optional password
    // or an error text; std::get throws on the error text, so an unexpected refusal ends the test.
    const auto password = [](const MqttSettings& s, const Environment& e) {
        return std::get<std::optional<std::string>>(readPassword(s, e));
    };

    MqttSettings s;
    s.user = "u";
    EXPECT_EQ(password(s, lookup), "from env");
    EXPECT_EQ(password(s, empty), std::nullopt);
    // With both sources present the file wins over the environment.
    s.passwordFile = file;
    EXPECT_EQ(password(s, lookup), "from file");
    s.user.clear();
    EXPECT_EQ(password(s, lookup), std::nullopt) << "no user, no password";
    s.user = "u";
    s.passwordFile = dir + "/absent";
    // A named file that can't be read is an error, not a reason to fall back, although this lookup
    // could supply "from env".
    const auto refused = readPassword(s, lookup);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "cannot read the password file " + s.passwordFile);
}

TEST(MqttTopics, TheStationIsOneLevelWithTheReservedCharactersReplaced) {
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    // Label first, expected level second. A reserved or control character becomes one underscore
    // however many bytes it has, while a broken byte becomes U+FFFD. The explicit length 6 keeps
    // the NUL inside its string, and literals are split before "b" because a hex escape would
    // otherwise take that letter as a further digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10.0.0.5:502", "10.0.0.5:502"},
        {"10.0.0.5:502/3", "10.0.0.5:502_3"},
        {"[fe80::1]:1502", "[fe80::1]:1502"},
        {"/dev/ttyUSB0/7", "_dev_ttyUSB0_7"},
        {"odd+name#x", "odd_name_x"},
        // A device path in Latin-1: a byte that is no UTF-8 character, alone or cut short.
        {"/dev/tty\xE9", "_dev_tty" + replacement},
        {"a\xC3", "a" + replacement},
        // UTF-8 that is fine stays; what a broker refuses in a topic does not.
        {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},
        {std::string("a\0b\tc\x7F", 6), "a_b_c_"},
        {"a\xC2\x85"
         "b",
         "a_b"},  // U+0085, a C1 control
        {"a\xEF\xB7\x90"
         "b",
         "a_b"},  // U+FDD0
        {"a\xEF\xBF\xBE"
         "b",
         "a_b"},  // U+FFFE
        {"a\xF0\x9F\xBF\xBF"
         "b",
         "a_b"},  // U+1FFFF
    };
    for (const auto& [label, level] : cases) {
        EXPECT_EQ(stationLevel(label), level) << label;
        // The replacement's result must itself pass the check, so the two functions can't drift
        // apart on what a level may hold.
        EXPECT_TRUE(isTopicLevelSafe(stationLevel(label))) << label;
    }
    const Topics topics{"plant/nivo", "gw-1"};
    EXPECT_EQ(topics.reading("10.0.0.5:502/3"), "plant/nivo/10.0.0.5:502_3/reading");
    EXPECT_EQ(topics.status("10.0.0.5:502"), "plant/nivo/10.0.0.5:502/status");
    EXPECT_EQ(topics.gatewayStatus(), "plant/nivo/gateway/gw-1/status");
    EXPECT_EQ(topics.gatewayDropped(), "plant/nivo/gateway/gw-1/dropped");
}

TEST(MqttTopics, ALongNameIsBoundedAndTwoLongNamesStayApart) {
    // 18 bytes of path and 200 of filler, so the two names differ only in byte 219. Simply cutting
    // them at the bound would give both stations the same topic.
    const std::string base = "/dev/serial/by-id/" + std::string(200, 'x');
    const std::string one = stationLevel(base + "1");
    const std::string two = stationLevel(base + "2");
    EXPECT_EQ(one.size(), kMaxTopicLevelBytes);
    EXPECT_EQ(two.size(), kMaxTopicLevelBytes);
    EXPECT_NE(one, two);
    // The readable start of the name survives the shortening, so a person can still recognise the
    // device in the topic.
    EXPECT_EQ(one.rfind("_dev_serial_by-id_xxx", 0), 0U) << one;
    EXPECT_EQ(stationLevel(base + "1"), one) << "the same name, the same topic";
    // Cut at a character, never inside one.
    const std::string wide = stationLevel(std::string(100, 'a') + std::string(20, '\xE2') + "x");
    // A broken byte grows to the three bytes of U+FFFD, so these 121 bytes may become up to 161.
    // The bound has to hold for the replaced text, not for the input.
    EXPECT_LE(wide.size(), kMaxTopicLevelBytes);
    EXPECT_TRUE(isTopicLevelSafe(wide)) << wide;
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "\xC3\xBC";
    // 100 characters of two bytes each: a cut that ignored character borders could leave half of
    // one, which the check would refuse.
    EXPECT_TRUE(isTopicLevelSafe(stationLevel(many)));
    EXPECT_LE(stationLevel(many).size(), kMaxTopicLevelBytes);
    // The check must also be able to say no, both for one byte too many and for broken UTF-8;
    // otherwise the expectations above would prove nothing.
    EXPECT_FALSE(isTopicLevelSafe(std::string(kMaxTopicLevelBytes + 1, 'a')));
    EXPECT_FALSE(isTopicLevelSafe("tty\xE9"));
}

// Text that isn't a JSON object gives an empty object. A missing key then reads as undefined, for
// which isNull() is false, so the null expectations below also require the key to be present.
QJsonObject objectOf(const std::string& json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

TEST(MqttStationStatus, OnlineOnlyWhenNewOfflineAfterEveryTryWithTheLastGoodReadAndTheNextTry) {
    // A fixed offset and milliseconds, both of which the payload's times must keep. The expected
    // strings therefore don't depend on the time zone of the machine.
    const QDateTime t1 = QDateTime::fromString("2026-12-15T14:03:07.250+01:00", Qt::ISODateWithMs);
    const QDateTime t2 = t1.addSecs(10);
    const QDateTime t3 = t1.addSecs(20);
    StationStatus status;
    // The arguments are the reason, the time of the failure and the next try. A status that has
    // seen no read yet counts its first failure as a change.
    const auto firstFailure = status.failedRead("no reply", t1, t2);
    EXPECT_TRUE(firstFailure.changed);
    EXPECT_TRUE(objectOf(firstFailure.payload).value("last_good_read").isNull());
    EXPECT_EQ(objectOf(firstFailure.payload).value("next_try").toString(),
              "2026-12-15T14:03:17.250+01:00");
    // Still offline, but the next try moved: said again, not as news.
    const auto again = status.failedRead("no reply", t2, t3);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(objectOf(again.payload).value("next_try").toString(),
              "2026-12-15T14:03:27.250+01:00");
    const auto online = status.goodRead(t2);
    ASSERT_TRUE(online);
    EXPECT_EQ(objectOf(*online).value("status").toString(), "online");
    // No payload, since the station was online already, but the read is still remembered: the
    // later offline message names t3, 14:03:27.250, as the last good read and not t2.
    EXPECT_FALSE(status.goodRead(t3));
    const auto offline = status.failedRead("connection refused", t3.addSecs(10), std::nullopt);
    EXPECT_TRUE(offline.changed);
    const QJsonObject o = objectOf(offline.payload);
    EXPECT_EQ(o.value("status").toString(), "offline");
    EXPECT_EQ(o.value("reason").toString(), "connection refused");
    EXPECT_EQ(o.value("last_good_read").toString(), "2026-12-15T14:03:27.250+01:00");
    EXPECT_TRUE(o.value("next_try").isNull()) << "no round left";
}

// A silent station is tried at the next round, then ever less often up to the limit, and is back
// on its cadence from its first answer.
TEST(MqttStationBackoff, TheWaitDoublesFromOneIntervalUpToTheLimitAndAnAnswerEndsIt) {
    const Seconds every(10);
    StationBackoff backoff(every);
    Seconds at(1000);
    EXPECT_TRUE(backoff.due(at)) << "a station never tried is due";
    std::vector<double> waits;
    for (int i = 0; i < 8; ++i) {
        // Each failure happens exactly when the previous wait ends, as `at` moves on to `next`.
        // The collected differences are thus the pure waits: 1000 to 1010, then to 1030, then to
        // 1070.
        const Seconds next = backoff.failed(at);
        waits.push_back((next - at).count());
        // Not due a round before, due at the round it names.
        EXPECT_FALSE(backoff.due(next - every)) << i;
        EXPECT_TRUE(backoff.due(next)) << i;
        at = next;
    }
    // After 160 the doubling would give 320, which the limit cuts to 300. Comparing doubles
    // exactly works because whole numbers of this size have no rounding.
    EXPECT_EQ(waits, (std::vector<double>{10, 20, 40, 80, 160, 300, 300, 300}));
    backoff.answered();
    EXPECT_TRUE(backoff.due(at));
    // Without the answer the next wait would have been 300 again.
    EXPECT_EQ((backoff.failed(at) - at).count(), 10) << "a new silence starts over";

    // An interval longer than the limit is never shortened.
    StationBackoff slow(Seconds(600));
    // 600 lies above the 300 limit seen before, so the wait stays at one interval: the second
    // failure in a row gives 600 as well, not 1200.
    EXPECT_EQ((slow.failed(Seconds(0)) - Seconds(0)).count(), 600);
    EXPECT_EQ((slow.failed(Seconds(600)) - Seconds(600)).count(), 600);
}

}  // namespace
}  // namespace nivo::cli::mqtt
