#include "core/report/irradiance_chart.h"

#include <algorithm>
#include <cmath>

#include "core/readings/measurement_decoding.h"

namespace nivo::report {
namespace {

constexpr int kTargetTicks = 5;
constexpr double kMinIrradianceSpanWm2 = 20;  // a flat curve still gets a readable axis
constexpr double kMinTimeSpanS = 1;
constexpr double kTickEpsilon = 1e-9;
constexpr double kTickRounding = 1e6;
constexpr double kHeadroomShare = 0.05;

// 1, 2 or 5 times a power of ten, near span / kTargetTicks.
double niceStep(double span) {
    const double raw = span / kTargetTicks;
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    constexpr double kTwo = 2;
    constexpr double kFive = 5;
    constexpr double kTen = 10;
    const double nice = fraction <= 1       ? 1
                        : fraction <= kTwo  ? kTwo
                        : fraction <= kFive ? kFive
                                            : kTen;
    return nice * magnitude;
}

ChartAxis axisOver(double low, double high, double minSpan, bool fromZero) {
    if (!fromZero) {
        // A curve at its axis' very end would sit on the plot's frame.
        // Irradiance is never below zero: a dark run keeps its axis there.
        const double headroom = (high - low) * kHeadroomShare;
        low = low >= 0 ? std::max(0.0, low - headroom) : low - headroom;
        high += headroom;
    }
    if (high - low < minSpan) {
        const double middle = (low + high) / 2;
        low = fromZero ? low : middle - minSpan / 2;
        high = fromZero ? low + minSpan : middle + minSpan / 2;
    }
    const double step = niceStep(high - low);
    ChartAxis a;
    a.low = fromZero ? low : std::floor(low / step) * step;
    a.high = std::ceil(high / step - kTickEpsilon) * step;
    const int count = static_cast<int>(std::lround((a.high - a.low) / step));
    for (int i = 0; i <= count; ++i) {
        // Rounded to a millionth, so 3 × 0.2 is written "0.6".
        a.ticks.push_back(std::round((a.low + i * step) * kTickRounding) / kTickRounding);
    }
    return a;
}

}  // namespace

IrradianceChart irradianceChart(const std::vector<ReadSample>& reads) {
    IrradianceChart chart;
    chart.curves = {ChartCurve{"Clean irradiance", palette::kCleanCurve, {}},
                    ChartCurve{"Soiled irradiance", palette::kSoiledCurve, {}}};
    const std::array<Value, 2> values{Value::CleanIrradiance, Value::SoiledIrradiance};
    double low = 0;
    double high = 0;
    double lastS = 0;
    bool any = false;
    bool gap = true;
    for (const ReadSample& r : reads) {
        lastS = std::max(lastS, r.elapsedS);
        if (!r.ok) {
            gap = true;
            continue;
        }
        for (size_t c = 0; c < values.size(); ++c) {
            const MeasurementValue& v = measurementValue(values[c]);
            const double y = valueOf(v, r.words[v.reg]);
            low = any ? std::min(low, y) : y;
            high = any ? std::max(high, y) : y;
            any = true;
            auto& runs = chart.curves[c].runs;
            if (gap) runs.emplace_back();
            runs.back().push_back({r.elapsedS, y});
        }
        gap = false;
    }
    // The time axis spans the run however short; a single read still gets a second.
    chart.time = axisOver(0, lastS, lastS > 0 ? 0 : kMinTimeSpanS, true);
    chart.irradiance = axisOver(low, high, kMinIrradianceSpanWm2, false);
    return chart;
}

std::string tickText(double value) {
    return value == std::floor(value) ? wholeText(static_cast<long long>(value))
                                      : shortestText(value);
}

}  // namespace nivo::report
