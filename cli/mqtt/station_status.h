#pragma once
// A station's state as its retained status topic shows it: online after a good read, offline
// with the reason and the time of the next try after a failed one. Online is published only when
// it is new (and the first read's state), so a thousand good reads a minute cost no status
// traffic; offline after every failed try, since each moves the next try (a silent station is
// tried ever less often).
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
    struct Offline {
        std::string payload;
        bool changed = false;  // it was not offline before
    };
    // `nextTry`: nullopt when no try is left (the last round).
    [[nodiscard]] Offline failedRead(const std::string& reason, const QDateTime& time,
                                     const std::optional<QDateTime>& nextTry);

    [[nodiscard]] State state() const { return state_; }

private:
    State state_ = State::Unknown;
    std::optional<QDateTime> lastGood_;
};

}  // namespace nivo::cli::mqtt
