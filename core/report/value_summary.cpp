#include "core/report/value_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/readings/measurement_decoding.h"

namespace nivo::report {
namespace {

// Every figure of a value (least, mean, greatest, last) is written with the decimals its register
// carries, so a column never mixes "3.17" with "3.2" or "5" with "5.0": a whole number stays
// whole, hundredths stay hundredths.
int decimalsOf(const MeasurementValue& v) {
    switch (v.form) {
        case ValueForm::Whole:
            return 0;
        case ValueForm::Fixed:
            return v.decimals;
        case ValueForm::Shortest:
            break;
    }
    return std::max(0, static_cast<int>(std::lround(std::log10(v.divisor))));
}

std::string figureText(double x, int decimals) {
    const std::string text = fixedText(x, decimals);
    // A mean just below zero rounds to "-0" or "-0.00": zero all the same.
    const bool negativeZero =
        text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos;
    return negativeZero ? text.substr(1) : text;
}

}  // namespace

std::vector<ValueSummary> summarizeValues(const std::vector<ReadSample>& reads) {
    std::vector<ValueSummary> out;
    for (const MeasurementValue& v : kMeasurementValues) {
        ValueSummary s;
        s.value = v.value;
        s.minText = s.meanText = s.maxText = s.lastText = kNoValueText;
        double sum = 0;
        const int decimals = decimalsOf(v);
        for (const ReadSample& r : reads) {
            if (!r.ok) continue;
            const double x = valueOf(v, r.words[v.reg]);
            if (s.count == 0 || x < s.min) s.min = x;
            if (s.count == 0 || x > s.max) s.max = x;
            s.lastText = figureText(x, decimals);
            sum += x;
            ++s.count;
        }
        if (s.count > 0) {
            s.mean = sum / s.count;
            s.minText = figureText(s.min, decimals);
            s.meanText = figureText(s.mean, decimals);
            s.maxText = figureText(s.max, decimals);
        }
        out.push_back(std::move(s));
    }
    return out;
}

const ValueSummary& summaryOf(const std::vector<ValueSummary>& values, Value v) {
    return values[static_cast<size_t>(v)];
}

}  // namespace nivo::report
