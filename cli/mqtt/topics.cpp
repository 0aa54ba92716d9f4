#include "cli/mqtt/topics.h"

#include "cli/commands/reading_format.h"
#include "cli/mqtt/mqtt_settings.h"
#include "core/concat.h"

namespace nivo::cli::mqtt {
namespace {

constexpr char kReplacement = '_';

std::string timeMember(const QDateTime& time) {
    return "\"time\":" + jsonString(isoTimeText(time));
}

}  // namespace

std::string stationLevel(const std::string& label) {
    std::string level = label;
    for (char& c : level) {
        if (!isTopicLevelSafe(std::string(1, c))) c = kReplacement;
    }
    return level;
}

std::string Topics::reading(const std::string& label) const {
    return prefix + "/" + stationLevel(label) + "/reading";
}

std::string Topics::status(const std::string& label) const {
    return prefix + "/" + stationLevel(label) + "/status";
}

std::string Topics::gatewayStatus() const {
    return prefix + "/gateway/" + clientId + "/status";
}

std::string Topics::gatewayDropped() const {
    return prefix + "/gateway/" + clientId + "/dropped";
}

std::string onlineJson(const QDateTime& time) {
    return "{\"status\":\"online\"," + timeMember(time) + "}";
}

std::string offlineJson(const std::string& reason, const std::optional<QDateTime>& lastGoodRead,
                        const QDateTime& time) {
    const std::string lastGood =
        lastGoodRead ? jsonString(isoTimeText(*lastGoodRead)) : std::string("null");
    return "{\"status\":\"offline\",\"reason\":" + jsonString(reason) +
           ",\"last_good_read\":" + lastGood + "," + timeMember(time) + "}";
}

std::string gatewayOnlineJson(size_t stations, const QDateTime& time) {
    return "{\"status\":\"online\",\"stations\":" + std::to_string(stations) + "," +
           timeMember(time) + "}";
}

std::string gatewayOfflineJson(const std::string& reason, const std::optional<QDateTime>& time) {
    std::string out = "{\"status\":\"offline\",\"reason\":" + jsonString(reason);
    if (time) out += concat(",", timeMember(*time));
    return out + "}";
}

std::string droppedJson(long long dropped, long long queueBound, const QDateTime& time) {
    return "{\"dropped\":" + std::to_string(dropped) +
           ",\"queue_bound\":" + std::to_string(queueBound) + "," + timeMember(time) + "}";
}

}  // namespace nivo::cli::mqtt
