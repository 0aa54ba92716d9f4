#pragma once
// The small chart of clean and soiled irradiance over a run, as geometry: axes with round ticks,
// and each curve as runs of points between failed reads (a failed read is a gap, not a zero).
// The HTML page draws it as SVG, the PDF with QPainter; both place points with toBox()
// (chart_box.h), so the two pictures agree.
// Pure.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/chart/chart_box.h"
#include "core/palette.h"
#include "core/report/report_data.h"

namespace nivo::report {

struct ChartCurve {
    std::string_view name;
    std::string_view color;
    std::vector<std::vector<ChartPoint>> runs;  // data units: seconds, W/m²
};

struct IrradianceChart {
    ChartAxis time;        // seconds from the first read
    ChartAxis irradiance;  // W/m²
    std::array<ChartCurve, 2> curves;
    [[nodiscard]] bool empty() const { return curves[0].runs.empty(); }
};

[[nodiscard]] IrradianceChart irradianceChart(const std::vector<ReadSample>& reads);

// A tick's label: "900", "2.5".
[[nodiscard]] std::string tickText(double value);

}  // namespace nivo::report
