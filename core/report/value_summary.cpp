#include "core/report/value_summary.h"

#include <cmath>
#include <cstdint>

#include "core/readings/measurement_decoding.h"

namespace nivo::report {
namespace {

constexpr int kWholeMeanDecimals = 1;

// A mean is written with the decimals the value's register carries (one for whole numbers).
int meanDecimals(const MeasurementValue& v) {
    if (v.form == ValueForm::Fixed) return v.decimals;
    const int fromDivisor = static_cast<int>(std::lround(std::log10(v.divisor)));
    return fromDivisor > 0 ? fromDivisor : kWholeMeanDecimals;
}

}  // namespace

std::vector<ValueSummary> summarizeValues(const std::vector<ReadSample>& reads) {
    std::vector<ValueSummary> out;
    for (const MeasurementValue& v : kMeasurementValues) {
        ValueSummary s;
        s.value = v.value;
        s.minText = s.meanText = s.maxText = s.lastText = kNoValueText;
        double sum = 0;
        for (const ReadSample& r : reads) {
            if (!r.ok) continue;
            const uint16_t word = r.words[v.reg];
            const double x = valueOf(v, word);
            if (s.count == 0 || x < s.min) {
                s.min = x;
                s.minText = valueText(v, word);
            }
            if (s.count == 0 || x > s.max) {
                s.max = x;
                s.maxText = valueText(v, word);
            }
            s.lastText = valueText(v, word);
            sum += x;
            ++s.count;
        }
        if (s.count > 0) {
            s.mean = sum / s.count;
            s.meanText = fixedText(s.mean, meanDecimals(v));
        }
        out.push_back(std::move(s));
    }
    return out;
}

const ValueSummary& summaryOf(const std::vector<ValueSummary>& values, Value v) {
    return values[static_cast<size_t>(v)];
}

}  // namespace nivo::report
