#pragma once
// Puts rows in time order and drops exact copies. Rows are held for the reorder window after the
// newest row seen, so a clock that stepped back by less, or files that overlap, come out in
// order; a row older than what already came out is skipped as "clock_stepped_back". Memory holds
// the rows of one reorder window, whatever the length of the recordings.
// Thread: one at a time (the reading thread).
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/soiling/reading/read_tally.h"
#include "core/soiling/reading/recording_row.h"

namespace nivo::soiling {

class RowSorter {
public:
    // `names`: the files' names by index, for the messages.
    RowSorter(std::chrono::milliseconds window, const std::vector<std::string>& names)
        : windowMs_(window.count()), names_(names) {}

    // Takes a row; hands `out` every row that can no longer be preceded by one still to come.
    template <class Out>
    void push(const RecordingRow& row, ReadTally& tally, Out&& out) {
        if (!take(row, tally)) return;
        while (!held_.empty() && held_.front().utcMs < newest_ - windowMs_)
            release(out);
    }
    // At the end: hands `out` every row still held.
    template <class Out>
    void finish(Out&& out) {
        while (!held_.empty())
            release(out);
    }

private:
    // Whether the row was held (not late, not a copy).
    bool take(const RecordingRow& row, ReadTally& tally);
    template <class Out>
    void release(Out& out) {
        released_ = held_.front().utcMs;
        anyReleased_ = true;
        out(held_.front());
        held_.pop_front();
    }

    int64_t windowMs_;
    const std::vector<std::string>& names_;
    std::deque<RecordingRow> held_;  // in time order, copies left out
    int64_t newest_ = 0;             // the latest time taken
    int64_t released_ = 0;           // the latest time handed out
    bool anyTaken_ = false;
    bool anyReleased_ = false;
};

}  // namespace nivo::soiling
