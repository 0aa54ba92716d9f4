#pragma once
// A station's state as its retained status topic shows it: online after a good read, offline
// with the reason after a failed one. Only a change is published (and the first read's state),
// so the broker's retained message is always the latest and a thousand good reads a minute cost
// no status traffic.
// Thread: one bus's reader at a time (a bus is never read by two threads at once).
#include <QDateTime>
#include <optional>
#include <string>

namespace nivo::cli::mqtt {

class StationStatus {
public:
    enum class State { Unknown, Online, Offline };

    // The status payload to publish after this read, when the state changed.
    [[nodiscard]] std::optional<std::string> goodRead(const QDateTime& time);
    [[nodiscard]] std::optional<std::string> failedRead(const std::string& reason,
                                                        const QDateTime& time);

    [[nodiscard]] State state() const { return state_; }

private:
    State state_ = State::Unknown;
    std::optional<QDateTime> lastGood_;
};

}  // namespace nivo::cli::mqtt
