#include "trend/trend_history.h"

#include <algorithm>

namespace nivo {
namespace {

constexpr std::size_t kDropDivisor = 10;  // a tenth of the bound is dropped at a time

}  // namespace

TrendHistory::TrendHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
    points_.reserve(capacity_);
}

void TrendHistory::add(const TrendPoint& point) {
    if (points_.size() >= capacity_) {
        const std::size_t drop = std::max<std::size_t>(capacity_ / kDropDivisor, 1);
        points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    points_.push_back(point);
    if (listener_) listener_();
}

}  // namespace nivo
