#include "cli/mqtt/station_status.h"

#include "cli/mqtt/topics.h"

namespace nivo::cli::mqtt {

std::optional<std::string> StationStatus::goodRead(const QDateTime& time) {
    lastGood_ = time;
    if (state_ == State::Online) return std::nullopt;
    state_ = State::Online;
    return onlineJson(time);
}

std::optional<std::string> StationStatus::failedRead(const std::string& reason,
                                                     const QDateTime& time) {
    if (state_ == State::Offline) return std::nullopt;
    state_ = State::Offline;
    return offlineJson(reason, lastGood_, time);
}

}  // namespace nivo::cli::mqtt
