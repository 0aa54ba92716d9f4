#include "trend/thinning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "trend/trend_breaks.h"

namespace nivo {
namespace {

// The reads of one column: its lowest and highest good value, and its first read.
class Column {
public:
    void take(int64_t msecs, double y) {
        if (!first_) first_ = msecs;
        if (std::isnan(y)) return;
        if (!low_ || y < low_->y) low_ = ThinPoint{msecs, y};
        if (!high_ || y > high_->y) high_ = ThinPoint{msecs, y};
    }
    // Emits the column's points in time order, or its gap, and starts the next column.
    void flushInto(std::vector<ThinPoint>& out, bool& broken) {
        if (low_) {
            out.push_back(low_->msecs <= high_->msecs ? *low_ : *high_);
            if (low_->msecs != high_->msecs)
                out.push_back(low_->msecs < high_->msecs ? *high_ : *low_);
            broken = false;
        } else if (first_ && !broken) {
            out.push_back({*first_, std::numeric_limits<double>::quiet_NaN()});
            broken = true;
        }
        *this = Column{};
    }

private:
    std::optional<int64_t> first_;
    std::optional<ThinPoint> low_;
    std::optional<ThinPoint> high_;
};

// The first point at or after `fromMsecs`.
std::span<const TrendPoint>::iterator firstFrom(std::span<const TrendPoint> points,
                                                int64_t fromMsecs) {
    return std::lower_bound(points.begin(), points.end(), fromMsecs,
                            [](const TrendPoint& p, int64_t msecs) { return p.msecs < msecs; });
}

bool usable(int columns, int64_t fromMsecs, int64_t toMsecs, std::span<const TrendPoint> points) {
    return columns > 0 && toMsecs >= fromMsecs && !points.empty();
}

}  // namespace

int trendColumn(int64_t msecs, int64_t fromMsecs, int64_t toMsecs, int columns) {
    const double span = static_cast<double>(toMsecs - fromMsecs) + 1.0;
    return std::clamp(static_cast<int>(static_cast<double>(msecs - fromMsecs) / span * columns), 0,
                      columns - 1);
}

std::vector<ThinPoint> thinToColumns(std::span<const TrendPoint> points, TrendValue value,
                                     int64_t fromMsecs, int64_t toMsecs, int columns) {
    std::vector<ThinPoint> out;
    if (!usable(columns, fromMsecs, toMsecs, points)) return out;
    Column column;
    int at = -1;
    bool broken = true;  // no gap before the first point drawn
    const TrendPoint* before = nullptr;
    for (auto it = firstFrom(points, fromMsecs); it != points.end() && it->msecs <= toMsecs; ++it) {
        const int c = trendColumn(it->msecs, fromMsecs, toMsecs, columns);
        if (before != nullptr && breaksBetween(*before, *it)) {
            // The column so far ends here, even within one pixel column: no line joins the
            // reads on either side.
            column.flushInto(out, broken);
            if (!broken) out.push_back({it->msecs, std::numeric_limits<double>::quiet_NaN()});
            broken = true;
            at = c;
        } else if (c != at) {
            column.flushInto(out, broken);
            at = c;
        }
        column.take(it->msecs, static_cast<double>((*it).*value));
        before = &*it;
    }
    column.flushInto(out, broken);
    // A gap at the very end breaks nothing that follows.
    if (!out.empty() && std::isnan(out.back().y)) out.pop_back();
    return out;
}

std::vector<int64_t> failureMarks(std::span<const TrendPoint> points, int64_t fromMsecs,
                                  int64_t toMsecs, int columns) {
    std::vector<int64_t> out;
    if (!usable(columns, fromMsecs, toMsecs, points)) return out;
    int marked = -1;
    for (auto it = firstFrom(points, fromMsecs); it != points.end() && it->msecs <= toMsecs; ++it) {
        if (!it->isGap()) continue;
        const int c = trendColumn(it->msecs, fromMsecs, toMsecs, columns);
        if (c == marked) continue;
        out.push_back(it->msecs);
        marked = c;
    }
    return out;
}

}  // namespace nivo
