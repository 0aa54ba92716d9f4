/*
 * Inserts each row into a time-ordered deque after turning away late rows and copies; push() then
 * releases from the front.
 */
#include "core/soiling/reading/row_sorter.h"

#include <algorithm>

namespace nivo::soiling {

bool RowSorter::take(const RecordingRow& row, ReadTally& tally) {
    if (anyReleased_ && row.utcMs < released_) {
        tally.skip(SkipReason::ClockSteppedBack, names_[row.file], row.line);
        return false;
    }
    // Rows mostly come in order: look for the place from the back.
    auto at = held_.end();
    while (at != held_.begin() && std::prev(at)->utcMs > row.utcMs)
        --at;
    // Checks the whole run of equal times, since different rows may share one. A new row goes
    // after its equals, keeping arrival order.
    for (auto same = at; same != held_.begin() && std::prev(same)->utcMs == row.utcMs; --same) {
        if (std::prev(same)->contentHash == row.contentHash) {
            tally.skip(SkipReason::Duplicate, names_[row.file], row.line);
            return false;
        }
    }
    held_.insert(at, row);
    newest_ = anyTaken_ ? std::max(newest_, row.utcMs) : row.utcMs;
    anyTaken_ = true;
    return true;
}

}  // namespace nivo::soiling
