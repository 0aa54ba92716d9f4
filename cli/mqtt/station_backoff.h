#pragma once
// When a gateway tries a station that stopped answering: at the next round first (a single
// missed reply costs one reading), then less and less often, the wait doubling from one interval
// up to kBackoffLimit, and back on its cadence from its first answer. A silent station then
// costs a few tries an hour instead of a time-out every round. Times are the rounds' own clock.
// Plain data: the bus's round that reads the station owns it.
#include <optional>

#include "core/clock.h"

namespace nivo::cli::mqtt {

// The longest wait between two tries of a silent station, unless the interval is longer.
inline constexpr Seconds kBackoffLimit{300};

class StationBackoff {
public:
    explicit StationBackoff(Seconds every) : every_(every) {}

    // Whether the station is tried in a round that starts at `now`. Rounds start an interval
    // apart or a little later, never earlier: half an interval's slack absorbs the arithmetic.
    [[nodiscard]] bool due(Seconds now) const { return !nextTry_ || now + every_ / 2 >= *nextTry_; }
    // A try that began at `began` got no answer: the time of the next one.
    Seconds failed(Seconds began);
    void answered() {
        failures_ = 0;
        nextTry_.reset();
    }
    [[nodiscard]] int failures() const { return failures_; }

private:
    Seconds every_;
    int failures_ = 0;  // in a row
    std::optional<Seconds> nextTry_;
};

}  // namespace nivo::cli::mqtt
