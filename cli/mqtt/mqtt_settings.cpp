/*
 * Turns the text of the MQTT options into an MqttSettings field by field, then judges the whole. A
 * table entry that checks its value does so before writing, so a refused option leaves the
 * settings as they were. The rules that span options wait for checkSettings, because the options
 * may come in any order. In the checks an empty optional means accepted and a string is the
 * message to show. readPassword works from the finished settings.
 */
#include "cli/mqtt/mqtt_settings.h"

#include <QSysInfo>
#include <array>
#include <filesystem>
#include <fstream>

#include "cli/mqtt/topics.h"
#include "cli/options.h"

namespace nivo::cli::mqtt {
namespace {

using Refusal = std::optional<std::string>;

constexpr int kMinQos = 0;
constexpr int kMaxQos = 1;
constexpr char kClientIdPrefix[] = "nivo-";
constexpr char kTopicSeparator = '/';
constexpr char kReservedTopicStart = '$';  // the broker's own topics ($SYS/...)

// A prefix may span levels ("plant-3/nivo"), but no level may be empty and no wildcard appear.
Refusal checkPrefix(const std::string& prefix) {
    const std::string refusal =
        "--topic must be one or more topic levels without '+', '#', control characters or "
        "empty levels, each valid UTF-8 of at most " +
        std::to_string(kMaxTopicLevelBytes) + " bytes, not starting with '$'";
    if (prefix.empty() || prefix.front() == kReservedTopicStart) return refusal;
    // "plant-3/nivo" gives "plant-3" (start 0, end 7), then "nivo" (start 8, no separator left, so
    // substr runs to the end). For "a/" start becomes 2, the string's length, where substr still
    // yields an empty level, and that is refused.
    size_t start = 0;
    while (true) {
        const size_t end = prefix.find(kTopicSeparator, start);
        const std::string level = prefix.substr(start, end - start);
        if (level.empty() || !isTopicLevelSafe(level)) return refusal;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

}  // namespace

int MqttSettings::portOrDefault() const {
    // A port that was given wins even with TLS; only a missing one depends on tls().
    return port.value_or(tls() ? kDefaultTlsPort : kDefaultPort);
}

std::string MqttSettings::brokerLabel() const {
    // The brackets keep an IPv6 address's own colons apart from the port's: "::1" without port or
    // TLS becomes "[::1]:1883".
    return (hostIsV6 ? "[" + host + "]" : host) + ":" + std::to_string(portOrDefault());
}

const std::vector<SettingOption>& settingOptions() {
    static const std::vector<SettingOption> table = {
        {"topic", true,
         [](MqttSettings& s, const std::string& v) -> Refusal {
             if (auto refusal = checkPrefix(v)) return refusal;
             s.prefix = v;
             return {};
         }},
        {"qos", true,
         [](MqttSettings& s, const std::string& v) -> Refusal {
             const auto qos = wholeWithin(v, kMinQos, kMaxQos);
             if (!qos) return "--qos must be 0 or 1";
             s.qos = static_cast<int>(*qos);
             return {};
         }},
        {"client-id", true,
         [](MqttSettings& s, const std::string& v) -> Refusal {
             if (v.empty() || !isTopicLevelSafe(v)) {
                 return "--client-id must be a name without '/', '+', '#' or control characters, "
                        "valid UTF-8 of at most " +
                        std::to_string(kMaxTopicLevelBytes) + " bytes (it is a topic level)";
             }
             s.clientId = v;
             return {};
         }},
        {"mqtt-user", true,
         [](MqttSettings& s, const std::string& v) -> Refusal {
             // An empty user means no login at all further on, so accepting one here would
             // silently connect without credentials.
             if (v.empty()) return "--mqtt-user must not be empty";
             s.user = v;
             return {};
         }},
        {"mqtt-password-file", true,
         [](MqttSettings& s, const std::string& v) -> Refusal {
             s.passwordFile = v;
             return {};
         }},
        {"mqtt-ca", true,
         [](MqttSettings& s, const std::string& v) -> Refusal {
             // Naming a CA file is also what turns TLS on, and with it the default port 8883.
             s.caFile = v;
             return {};
         }},
        {"mqtt-insecure", false,
         [](MqttSettings& s, const std::string&) -> Refusal {
             s.insecure = true;
             return {};
         }},
        {"mqtt-queue", true,
         [](MqttSettings& s, const std::string& v) -> Refusal {
             // The lower bound is 1 because an Outbox with a bound of 0 keeps no readings.
             const auto n = wholeWithin(v, 1, kMaxQueueBound);
             if (!n)
                 return "--mqtt-queue must be a whole number from 1 to " +
                        std::to_string(kMaxQueueBound);
             s.queueBound = *n;
             return {};
         }},
    };
    return table;
}

std::optional<std::string> checkSettings(const MqttSettings& settings) {
    if (settings.host.empty()) {
        return "--topic, --qos, --client-id and the --mqtt-... options go with --mqtt HOST[:PORT]";
    }
    // Without a user, readPassword returns before it looks at the file, so the option would be
    // ignored unnoticed.
    if (!settings.passwordFile.empty() && settings.user.empty()) {
        return "--mqtt-password-file goes with --mqtt-user";
    }
    // With both, the client would load the CA file and then switch verification off.
    if (settings.insecure && !settings.caFile.empty()) {
        return "--mqtt-insecure checks no certificate: it does not go with --mqtt-ca";
    }
    return {};
}

std::variant<std::optional<std::string>, std::string> readPassword(const MqttSettings& settings,
                                                                   const Environment& environment) {
    if (settings.user.empty()) return std::optional<std::string>();
    // The environment is asked only when no file is named; a file that fails to read does not fall
    // back to it.
    if (settings.passwordFile.empty()) return environment(kPasswordVariable);
    // The name is UTF-8: as such it reaches the system on every platform (Windows: wide).
    const std::u8string name(settings.passwordFile.begin(), settings.passwordFile.end());
    std::ifstream file{std::filesystem::path(name)};
    std::string password;
    // An empty file fails in getline and is refused, while a blank first line counts as an empty
    // password.
    if (!file || !std::getline(file, password)) {
        return "cannot read the password file " + settings.passwordFile;
    }
    // getline removes only the '\n', so a file with CRLF line ends could leave a '\r' that the
    // broker would take as part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    // The explicit optional picks the variant's password side; a bare string would be returned as
    // an error message.
    return std::optional<std::string>(password);
}

// Two machines with the same host name get the same id, and a broker drops the older connection
// when a second client arrives with its id; --client-id tells them apart.
std::string defaultClientId() {
    // The machine's name is not ours to refuse: made safe as a station's name is.
    return stationLevel(kClientIdPrefix + QSysInfo::machineHostName().toStdString());
}

}  // namespace nivo::cli::mqtt
