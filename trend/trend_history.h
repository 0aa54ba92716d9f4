#pragma once
// Every measurement read since the program started, oldest first, for the trend window: kept in
// memory and bounded. At the bound the oldest tenth is dropped at once, so the points stay in one
// contiguous block (the thinning walks a span) and dropping costs little per read.
//
// The trend's time line never goes back: when the wall clock steps back (NTP, a manual change),
// the read is placed at the last point's time and every later read is shifted by the step, so
// the points stay sorted and "the last 5 minutes" are the newest reads. Each step is kept, so
// the readout can say that the wall clock jumped and what it said for a read.
// Thread: GUI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "trend/trend_point.h"

namespace nivo {

// A day at the fastest poll interval (0.5 s) is 172 800 reads; this keeps a little more.
inline constexpr std::size_t kTrendCapacity = 200000;

// A step back of the wall clock, as the trend met it.
struct ClockStep {
    uint64_t firstRead = 0;  // reads added before the first read after the step
    int64_t atMsecs = 0;     // where the time line was then (the last point's time)
    int64_t backMsecs = 0;   // how far the wall clock went back
};

// Where the reads of a connection begin: the curves break there and a thin vertical line marks
// the spot.
struct ConnectionMark {
    uint32_t connection = 0;  // as the reads carry it (TrendPoint::connection)
    int64_t msecs = 0;        // the time of its first read
    std::string label;        // how the connection is named in the readout
};

// What the wall clock said for a read after a step.
struct WallClockNote {
    int64_t wallMsecs = 0;
    ClockStep lastStep;  // the latest step before the read
};

class TrendHistory {
public:
    explicit TrendHistory(std::size_t capacity = kTrendCapacity);

    // A read, with `point.msecs` the wall clock's time of it.
    void add(TrendPoint point);
    // The polling interval of the reads from now on (each read carries it, for its breaks).
    void setPollInterval(int64_t msecs) { intervalMsecs_ = msecs; }
    // The reads from now on come over a new connection, named `label`; its mark is placed at
    // its first read.
    void beginConnection(std::string label);
    // Told after every add().
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

    // Sorted by time, never decreasing.
    [[nodiscard]] std::span<const TrendPoint> points() const { return points_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] std::span<const ClockStep> clockSteps() const { return steps_; }
    // Oldest first; those of the connections of the reads dropped are dropped too.
    [[nodiscard]] std::span<const ConnectionMark> connectionMarks() const { return marks_; }
    // The mark of the connection a read came over; nullptr when none is known.
    [[nodiscard]] const ConnectionMark* connectionMark(uint32_t connection) const;
    // For the read at `index` of points(): nullopt when no step came before it.
    [[nodiscard]] std::optional<WallClockNote> wallClockNote(std::size_t index) const;

private:
    std::size_t capacity_;
    std::vector<TrendPoint> points_;
    std::vector<ClockStep> steps_;  // oldest first; steps are rare
    int64_t shiftMsecs_ = 0;        // the sum of the steps: added to every new read's time
    uint64_t dropped_ = 0;          // reads dropped from the front so far
    std::vector<ConnectionMark> marks_;
    std::optional<std::string> pendingLabel_;  // a connection begun, no read over it yet
    uint32_t connection_ = 0;
    int64_t intervalMsecs_ = 0;
    std::function<void()> listener_;
};

}  // namespace nivo
