#pragma once
// Every measurement read since the program started, oldest first, for the trend window: kept in
// memory and bounded. At the bound the oldest tenth is dropped at once, so the points stay in one
// contiguous block (the thinning walks a span) and dropping costs little per read.
// Thread: GUI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "trend/trend_point.h"

namespace nivo {

// A day at the fastest poll interval (0.5 s) is 172 800 reads; this keeps a little more.
inline constexpr std::size_t kTrendCapacity = 200000;

class TrendHistory {
public:
    explicit TrendHistory(std::size_t capacity = kTrendCapacity);

    // A point later than the last one (times that go backwards are kept in order of arrival).
    void add(const TrendPoint& point);
    // Told after every add().
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

    [[nodiscard]] std::span<const TrendPoint> points() const { return points_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }

private:
    std::size_t capacity_;
    std::vector<TrendPoint> points_;
    std::function<void()> listener_;
};

}  // namespace nivo
