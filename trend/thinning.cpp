#include "trend/thinning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace nivo {
namespace {

// The lowest and highest point of one run of good reads inside one column.
class ColumnRun {
public:
    void take(int64_t msecs, double y) {
        if (!low_ || y < low_->y) low_ = ThinPoint{msecs, y};
        if (!high_ || y > high_->y) high_ = ThinPoint{msecs, y};
    }
    // Emits the run's points in time order and starts a new run.
    void flushInto(std::vector<ThinPoint>& out) {
        if (!low_) return;
        if (low_->msecs == high_->msecs) {
            out.push_back(*low_);
        } else if (low_->msecs < high_->msecs) {
            out.push_back(*low_);
            out.push_back(*high_);
        } else {
            out.push_back(*high_);
            out.push_back(*low_);
        }
        low_.reset();
        high_.reset();
    }

private:
    std::optional<ThinPoint> low_;
    std::optional<ThinPoint> high_;
};

}  // namespace

std::vector<ThinPoint> thinToColumns(std::span<const TrendPoint> points, TrendValue value,
                                     int64_t fromMsecs, int64_t toMsecs, int columns) {
    std::vector<ThinPoint> out;
    if (columns <= 0 || toMsecs < fromMsecs || points.empty()) return out;
    const auto first =
        std::lower_bound(points.begin(), points.end(), fromMsecs,
                         [](const TrendPoint& p, int64_t msecs) { return p.msecs < msecs; });
    const double span = static_cast<double>(toMsecs - fromMsecs) + 1.0;

    ColumnRun run;
    int column = -1;
    bool lastWasGap = true;  // no gap before the first point drawn
    for (auto it = first; it != points.end() && it->msecs <= toMsecs; ++it) {
        const int c =
            std::min(columns - 1,
                     static_cast<int>(static_cast<double>(it->msecs - fromMsecs) / span * columns));
        if (c != column) {
            run.flushInto(out);
            column = c;
        }
        const double y = static_cast<double>((*it).*value);
        if (std::isnan(y)) {
            run.flushInto(out);
            if (!lastWasGap) out.push_back({it->msecs, std::numeric_limits<double>::quiet_NaN()});
            lastWasGap = true;
            continue;
        }
        run.take(it->msecs, y);
        lastWasGap = false;
    }
    run.flushInto(out);
    return out;
}

}  // namespace nivo
