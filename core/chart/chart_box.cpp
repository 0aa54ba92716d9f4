#include "core/chart/chart_box.h"

namespace nivo {
namespace {

// How far along `axis` `value` lies, 0 at its low end and 1 at its high end.
double shareOf(const ChartAxis& axis, double value) {
    const double span = axis.high - axis.low;
    return span > 0 ? (value - axis.low) / span : 0.0;
}

}  // namespace

ChartPoint toBox(const ChartAxis& x, const ChartAxis& y, ChartPoint data, const ChartBox& box) {
    return {box.left + shareOf(x, data.x) * box.width,
            box.top + (1 - shareOf(y, data.y)) * box.height};
}

}  // namespace nivo
