#pragma once
// What a chart on screen shows, as plain data: a time axis along the bottom, a value axis on the
// left and maybe one on the right, curves that break between runs of points, marks at moments,
// and a legend of everything named. The axes' ticks are not data: the layout (chart_layout.h)
// chooses them for the size the chart gets.
// Plain data; build it on the GUI thread, where its colours and texts are used.
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/chart/chart_box.h"

namespace nivo {

// How the time axis labels its ticks: clock times (with seconds only when the step needs them,
// and the date when the span holds more than a day), or dates alone on whole days.
enum class ChartTimeLabels { Clock, Dates };

struct ChartTimeAxis {
    QString title;
    int64_t fromMsecs = 0;  // since the epoch; the axis shows exactly this span
    int64_t toMsecs = 1;
    ChartTimeLabels labels = ChartTimeLabels::Clock;
};

// A value axis scales itself to what its curves draw, to round ends (chart_ticks.h).
struct ChartValueAxis {
    QString title;
    int leastDecimals = 0;  // its labels show at least this many decimals
    // The values it is scaled to while its curves draw nothing.
    double emptyLow = 0;
    double emptyHigh = 1;
};

enum class ChartSide { Left, Right };
enum class ChartMarker { None, Filled, Hollow };

// One curve: a line through each run of points (none between runs), a marker on every point, or
// both. x is milliseconds since the epoch, y in the units of its axis.
struct ChartSeries {
    QString name;  // its legend entry
    QColor color;
    ChartSide side = ChartSide::Left;
    double lineWidth = 0;  // pixels; 0 draws no line
    ChartMarker marker = ChartMarker::None;
    double markerSize = 0;  // pixels across
    std::vector<std::vector<ChartPoint>> runs;
};

// Moments marked on the time axis: a line from the plot's bottom to its top, or a dot just above
// its bottom, below the curves.
enum class ChartMarkShape { Line, Dot };

struct ChartMarks {
    QString name;  // its legend entry; empty for none
    QColor color;
    ChartMarkShape shape = ChartMarkShape::Line;
    Qt::PenStyle style = Qt::SolidLine;
    double size = 1;               // a line's width, a dot's size across, in pixels
    std::vector<int64_t> atMsecs;  // since the epoch
};

struct ChartData {
    ChartTimeAxis time;
    ChartValueAxis left;
    std::optional<ChartValueAxis> right;
    std::vector<ChartSeries> series;  // drawn in this order, then the marks
    std::vector<ChartMarks> marks;
    // Smooth edges; off where thousands of segments are drawn often.
    bool antialiased = true;
};

}  // namespace nivo
