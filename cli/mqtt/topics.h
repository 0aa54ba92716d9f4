#pragma once
// Where a gateway publishes, and what: the topic names under the prefix and the JSON of the
// status messages. Pure.
//   {prefix}/{station}/reading         each reading, as `read --format json` prints it
//   {prefix}/{station}/status          retained: online, or offline with the reason
//   {prefix}/gateway/{id}/status       retained: the gateway's own state; its will says offline
//   {prefix}/gateway/{id}/dropped      retained: readings dropped while the broker was away
#include <QDateTime>
#include <cstddef>
#include <optional>
#include <string>

namespace nivo::cli::mqtt {

// The longest topic level in bytes: a host name with its port and unit, or a serial device's
// path, fits with room to spare.
inline constexpr size_t kMaxTopicLevelBytes = 128;

// Whether `text` can be one topic level as it is: valid UTF-8, without the characters MQTT
// reserves ('/', '+', '#') or those a broker refuses in a topic (control characters, U+FDD0 to
// U+FDEF, U+FFFE and U+FFFF of any plane), and at most kMaxTopicLevelBytes long.
[[nodiscard]] bool isTopicLevelSafe(const std::string& text);

// The station's name as one topic level, whatever the name holds (it comes from a hosts file or
// a device's path, not from a person who can be asked again): a byte that is not part of a UTF-8
// character becomes U+FFFD, each character a topic may not hold becomes '_', and a name longer
// than the bound keeps its beginning and ends in '~' and a hash of the whole name, so two long
// names never share a topic. "10.0.0.5:502/3" is "10.0.0.5:502_3".
[[nodiscard]] std::string stationLevel(const std::string& label);

struct Topics {
    std::string prefix;
    std::string clientId;

    [[nodiscard]] std::string reading(const std::string& label) const;
    [[nodiscard]] std::string status(const std::string& label) const;
    [[nodiscard]] std::string gatewayStatus() const;
    [[nodiscard]] std::string gatewayDropped() const;
};

// A station's status: {"status":"online","time":...} or {"status":"offline","reason":...,
// "last_good_read":... or null,"next_try":... or null,"time":...}.
[[nodiscard]] std::string onlineJson(const QDateTime& time);
[[nodiscard]] std::string offlineJson(const std::string& reason,
                                      const std::optional<QDateTime>& lastGoodRead,
                                      const std::optional<QDateTime>& nextTry,
                                      const QDateTime& time);

// The gateway's status: {"status":"online","stations":N,"time":...}; offline with a reason (the
// will carries no time: the broker sends it when the gateway is long gone).
[[nodiscard]] std::string gatewayOnlineJson(size_t stations, const QDateTime& time);
[[nodiscard]] std::string gatewayOfflineJson(const std::string& reason,
                                             const std::optional<QDateTime>& time);

// {"dropped":N,"refused":M,"queue_bound":B,"time":...}: readings the queue dropped, messages
// the client refused.
[[nodiscard]] std::string droppedJson(long long dropped, long long refused, long long queueBound,
                                      const QDateTime& time);

}  // namespace nivo::cli::mqtt
