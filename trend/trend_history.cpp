/*
 * Keeps the reads in one sorted, bounded block. Each new read is stamped with the current shift,
 * interval and connection, moved forward if the clock went back, and appended after any room has
 * been made. Steps refer to reads by their count since the start, so they stay valid when the
 * front is dropped.
 */
#include "trend/trend_history.h"

#include <algorithm>

namespace nivo {
namespace {

constexpr std::size_t kDropDivisor = 10;  // a tenth of the bound is dropped at a time

}  // namespace

TrendHistory::TrendHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
    points_.reserve(capacity_);
}

void TrendHistory::beginConnection(std::string label) {
    ++connection_;
    pendingLabel_ = std::move(label);
}

const ConnectionMark* TrendHistory::connectionMark(uint32_t connection) const {
    const auto it = std::find_if(marks_.begin(), marks_.end(), [connection](const auto& m) {
        return m.connection == connection;
    });
    return it == marks_.end() ? nullptr : &*it;
}

void TrendHistory::add(TrendPoint point) {
    point.msecs += shiftMsecs_;
    point.intervalMsecs = intervalMsecs_;
    point.connection = connection_;
    // Last point at 10000, new read at 7000: the step is 3000, the read lands on 10000, and a
    // following read at 7500 lands on 10500.
    if (!points_.empty() && point.msecs < points_.back().msecs) {
        const int64_t back = points_.back().msecs - point.msecs;
        steps_.push_back({dropped_ + points_.size(), points_.back().msecs, back});
        shiftMsecs_ += back;
        point.msecs += back;
    }
    if (points_.size() >= capacity_) {
        const std::size_t drop = std::max<std::size_t>(capacity_ / kDropDivisor, 1);
        points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(drop));
        dropped_ += drop;
        // The mark of the oldest read's connection stays: the readout still names it.
        const uint32_t oldest = points_.empty() ? point.connection : points_.front().connection;
        std::erase_if(marks_, [oldest](const ConnectionMark& m) { return m.connection < oldest; });
    }
    // Done after the pruning above. A connection replaced before its first read leaves no mark,
    // since its label is overwritten.
    if (pendingLabel_) {
        marks_.push_back({connection_, point.msecs, std::move(*pendingLabel_)});
        pendingLabel_.reset();
    }
    points_.push_back(point);
    if (listener_) listener_();
}

std::optional<WallClockNote> TrendHistory::wallClockNote(std::size_t index) const {
    if (index >= points_.size()) return std::nullopt;
    const uint64_t read = dropped_ + index;
    int64_t shift = 0;
    const ClockStep* last = nullptr;
    // Undoes just the steps up to this read; steps are in read order, so the first later one ends
    // the sum.
    for (const ClockStep& step : steps_) {
        if (step.firstRead > read) break;
        shift += step.backMsecs;
        last = &step;
    }
    if (last == nullptr) return std::nullopt;
    return WallClockNote{points_[index].msecs - shift, *last};
}

}  // namespace nivo
