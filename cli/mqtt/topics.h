#pragma once
// Where a gateway publishes, and what: the topic names under the prefix and the JSON of the
// status messages. Pure.
//   {prefix}/{station}/reading         each reading, as `read --format json` prints it
//   {prefix}/{station}/status          retained: online, or offline with the reason
//   {prefix}/gateway/{id}/status       retained: the gateway's own state; its will says offline
//   {prefix}/gateway/{id}/dropped      retained: readings dropped while the broker was away
#include <QDateTime>
#include <optional>
#include <string>

namespace nivo::cli::mqtt {

// The station's name as one topic level: the characters MQTT reserves ('/', '+', '#') become
// '_'. "10.0.0.5:502/3" is "10.0.0.5:502_3".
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
// "last_good_read":... or null,"time":...}.
[[nodiscard]] std::string onlineJson(const QDateTime& time);
[[nodiscard]] std::string offlineJson(const std::string& reason,
                                      const std::optional<QDateTime>& lastGoodRead,
                                      const QDateTime& time);

// The gateway's status: {"status":"online","stations":N,"time":...}; offline with a reason (the
// will carries no time: the broker sends it when the gateway is long gone).
[[nodiscard]] std::string gatewayOnlineJson(size_t stations, const QDateTime& time);
[[nodiscard]] std::string gatewayOfflineJson(const std::string& reason,
                                             const std::optional<QDateTime>& time);

// {"dropped":N,"queue_bound":B,"time":...}
[[nodiscard]] std::string droppedJson(long long dropped, long long queueBound,
                                      const QDateTime& time);

}  // namespace nivo::cli::mqtt
