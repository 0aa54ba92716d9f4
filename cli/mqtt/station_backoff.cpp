#include "cli/mqtt/station_backoff.h"

#include <algorithm>

namespace nivo::cli::mqtt {

Seconds StationBackoff::failed(Seconds began) {
    ++failures_;
    // One interval after the first failure, then doubling: 1, 2, 4, 8 ... intervals.
    Seconds wait = every_;
    for (int i = 1; i < failures_ && wait < kBackoffLimit; ++i)
        wait *= 2;
    wait = std::max(every_, std::min(wait, kBackoffLimit));
    nextTry_ = began + wait;
    return *nextTry_;
}

}  // namespace nivo::cli::mqtt
