#pragma once
// The broker settings of nivo-cli's --mqtt options and their checks. Pure, apart from
// readPassword (a file or the environment) and defaultClientId (the machine's name).
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nivo::cli::mqtt {

inline constexpr int kDefaultPort = 1883;
inline constexpr int kDefaultTlsPort = 8883;
inline constexpr char kDefaultPrefix[] = "nivo";
inline constexpr int kDefaultQos = 1;
// Readings kept while the broker is away: at about 0.5 kB each, 100 000 take some 50 MB, a bit
// under three hours of a hundred stations read every 10 s.
inline constexpr long long kDefaultQueueBound = 100000;
inline constexpr long long kMaxQueueBound = 10000000;
// Where the password comes from when there is no --mqtt-password-file: never the command line,
// which every user of the machine can read in the process list.
inline constexpr char kPasswordVariable[] = "NIVO_MQTT_PASSWORD";

struct MqttSettings {
    std::string host;  // empty until --mqtt is given
    std::optional<int> port;
    bool hostIsV6 = false;
    std::string prefix = kDefaultPrefix;
    int qos = kDefaultQos;
    std::string clientId;  // empty: defaultClientId()
    std::string user;
    std::string passwordFile;
    std::string caFile;
    bool insecure = false;  // TLS without checking the broker's certificate
    long long queueBound = kDefaultQueueBound;

    [[nodiscard]] bool tls() const { return !caFile.empty() || insecure; }
    // The port given, or 1883 (8883 with TLS).
    [[nodiscard]] int portOrDefault() const;
    // HOST:PORT ([V6]:PORT) as messages name the broker.
    [[nodiscard]] std::string brokerLabel() const;
};

// One of the options after --mqtt (--topic, --qos, ...): sets its field, or says why not.
struct SettingOption {
    std::string name;  // without the leading --
    bool takesValue;
    std::function<std::optional<std::string>(MqttSettings&, const std::string& value)> apply;
};
[[nodiscard]] const std::vector<SettingOption>& settingOptions();

// The checks that span several options; run once all are read.
[[nodiscard]] std::optional<std::string> checkSettings(const MqttSettings& settings);

// The password for --mqtt-user: the first line of --mqtt-password-file, else the environment
// variable (nullopt when neither is set), or the message why it can't be had. The message never
// holds the password. `environment` looks a variable up (getenv in the program).
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
[[nodiscard]] std::variant<std::optional<std::string>, std::string> readPassword(
    const MqttSettings& settings, const Environment& environment);

// nivo-HOSTNAME: the same gateway keeps its name, and so its status topic, across restarts.
[[nodiscard]] std::string defaultClientId();

}  // namespace nivo::cli::mqtt
