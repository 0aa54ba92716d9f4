#include "core/chart/chart_ticks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nivo {
namespace {

constexpr double kMargin = 0.05;             // of the span, above and below changing values
constexpr double kFlatShare = 0.05;          // of a flat curve's value, above and below it
constexpr double kFlatLeastHalfSpan = 0.05;  // around a flat curve at (or near) zero
constexpr double kRoundingSlack = 1e-9;      // in steps: 0.96 / 0.02 is 47.999…, still 48
constexpr std::array<double, 3> kMantissas{1.0, 2.0, 5.0};
constexpr int kDecimalBase = 10;
constexpr int kLeastValueTicks = 3;

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr std::array<int64_t, 18> kTimeSteps{
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay};

// The first multiple of `step` at or after `msecs`, in local time.
int64_t firstTick(int64_t msecs, int64_t step, int64_t offset) {
    const int64_t local = msecs + offset;
    int64_t tick = local - (((local % step) + step) % step);
    if (tick < local) tick += step;
    return tick - offset;
}

int64_t tickCount(int64_t from, int64_t to, int64_t step, int64_t offset) {
    const int64_t first = firstTick(from, step, offset);
    return first > to ? 0 : (to - first) / step + 1;
}

struct Rounded {
    double low;
    double high;
};

Rounded roundOut(double low, double high, double step) {
    return {std::floor(low / step + kRoundingSlack) * step,
            std::ceil(high / step - kRoundingSlack) * step};
}

int ticksOf(const Rounded& r, double step) {
    return static_cast<int>(std::lround((r.high - r.low) / step)) + 1;
}

}  // namespace

ValueScale valueScale(double low, double high, int maxTicks) {
    // Values across zero need three ticks at the least (-step, 0, step).
    maxTicks = std::max(maxTicks, kLeastValueTicks);
    if (!(low <= high)) {
        low = 0.0;
        high = 1.0;
    } else if (low == high) {
        const double half = std::max(std::abs(low) * kFlatShare, kFlatLeastHalfSpan);
        low -= half;
        high += half;
    } else {
        const double margin = (high - low) * kMargin;
        // Irradiance is never below zero: its margin does not take the axis there either.
        low = low > 0.0 ? std::max(0.0, low - margin) : low - margin;
        high = high < 0.0 ? std::min(0.0, high + margin) : high + margin;
    }
    return roundScale(low, high, maxTicks);
}

ValueScale roundScale(double low, double high, int maxTicks) {
    maxTicks = std::max(maxTicks, kLeastValueTicks);
    if (!(low < high)) return valueScale(low, high, maxTicks);
    const double raw = (high - low) / (maxTicks - 1);
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    for (;;) {
        const double power = std::pow(kDecimalBase, exponent);
        for (const double mantissa : kMantissas) {
            const double step = mantissa * power;
            const Rounded r = roundOut(low, high, step);
            if (ticksOf(r, step) <= maxTicks) {
                return {
                    r.low, r.high, step,
                    std::max(0, -static_cast<int>(std::floor(std::log10(step) + kRoundingSlack)))};
            }
        }
        ++exponent;
    }
}

TimeTicks timeTicks(int64_t fromMsecs, int64_t toMsecs, int maxTicks, int64_t utcOffsetMsecs,
                    int64_t leastStepMsecs) {
    maxTicks = std::max(maxTicks, 1);
    TimeTicks out;
    if (toMsecs < fromMsecs) return out;
    out.stepMsecs = kTimeSteps.back();
    for (const int64_t step : kTimeSteps) {
        if (step < leastStepMsecs) continue;
        if (tickCount(fromMsecs, toMsecs, step, utcOffsetMsecs) <= maxTicks) {
            out.stepMsecs = step;
            break;
        }
    }
    // Past the table: whole days, doubled until they fit.
    while (tickCount(fromMsecs, toMsecs, out.stepMsecs, utcOffsetMsecs) > maxTicks)
        out.stepMsecs *= 2;
    for (int64_t t = firstTick(fromMsecs, out.stepMsecs, utcOffsetMsecs); t <= toMsecs;
         t += out.stepMsecs)
        out.at.push_back(t);
    return out;
}

}  // namespace nivo
