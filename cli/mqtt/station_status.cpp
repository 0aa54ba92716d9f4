/*
 * Turns the outcome of each read into the station's status payload, keeping the last state and the
 * last good read's time between calls.
 */
#include "cli/mqtt/station_status.h"

#include "cli/mqtt/topics.h"

namespace nivo::cli::mqtt {

std::optional<std::string> StationStatus::goodRead(const QDateTime& time) {
    lastGood_ = time;
    if (state_ == State::Online) return std::nullopt;
    state_ = State::Online;
    return onlineJson(time);
}

StationStatus::Offline StationStatus::failedRead(const std::string& reason, const QDateTime& time,
                                                 const std::optional<QDateTime>& nextTry) {
    // Compared before state_ is overwritten; afterwards it would always be false.
    const bool changed = state_ != State::Offline;
    state_ = State::Offline;
    return {offlineJson(reason, lastGood_, nextTry, time), changed};
}

}  // namespace nivo::cli::mqtt
