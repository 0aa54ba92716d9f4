#pragma once
// Where a chart's data falls on a page or a screen: the plot area as a box, and each point of
// data placed in it by its axes' ranges. The report's chart (SVG and PDF) and the charts on
// screen all place points this way, so a picture and its labels always agree.
// Pure.
#include <vector>

namespace nivo {

struct ChartPoint {
    double x = 0;
    double y = 0;
};

// An axis' range and its ticks (round values from low to high), in data units.
struct ChartAxis {
    double low = 0;
    double high = 1;
    std::vector<double> ticks;
};

// Where the plot area sits; y grows downwards.
struct ChartBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// `data` in the box: its x along `x`'s range from the left, its y along `y`'s from the bottom.
// An axis without a span puts its values at the box' low end rather than dividing by zero.
[[nodiscard]] ChartPoint toBox(const ChartAxis& x, const ChartAxis& y, ChartPoint data,
                               const ChartBox& box);

}  // namespace nivo
