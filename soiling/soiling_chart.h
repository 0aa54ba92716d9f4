#pragma once
// The Soiling Summary's chart: the daily soiling ratio against the date (valid days filled,
// days too thin to count hollow), each fitted interval's line, and a dashed mark at each
// cleaning. What it shows is plain data (soilingChartData), drawn by the UI kit's chart.
// Thread: GUI thread only.
#include <cstdint>

#include "ui/chart/chart_data.h"
#include "ui/chart/chart_view.h"

namespace nivo::soiling {
struct Analysis;
}

namespace nivo {

// What the chart shows of an analysis, and how much of each kind.
struct SoilingChartData {
    ChartData chart;
    int validPoints = 0;
    int invalidPoints = 0;
    int fittedLines = 0;
    int cleaningMarks = 0;
};

// nullptr, or an analysis without days, gives an empty chart of the day up to `nowMsecs`.
[[nodiscard]] SoilingChartData soilingChartData(const soiling::Analysis* analysis,
                                                int64_t nowMsecs);

class SoilingChart final : public ChartView {
public:
    explicit SoilingChart(QWidget* parent);

    // Draws the analysis; nullptr clears the chart.
    void draw(const soiling::Analysis* analysis);

    // What the last draw put on the chart.
    [[nodiscard]] int validPoints() const { return shown_.validPoints; }
    [[nodiscard]] int invalidPoints() const { return shown_.invalidPoints; }
    [[nodiscard]] int fittedLines() const { return shown_.fittedLines; }
    [[nodiscard]] int cleaningMarks() const { return shown_.cleaningMarks; }

private:
    SoilingChartData shown_;  // its counts; the chart itself is the view's
};

}  // namespace nivo
