/*
 * Cuts the daily values into runs at the cleanings and fits a straight line to the runs long
 * enough for one. fitIntervals walks days and cleanings side by side, so both must be in date
 * order, and passes each finished run to intervalOf. That measures time from the run's first valid
 * day, calls fitLine and widens the slope by Student's t into a confidence interval. A run without
 * a line is still returned, with fitted false.
 */
#include "core/soiling/method/intervals.h"

#include <cmath>

#include "core/soiling/method/student_t.h"

namespace nivo::soiling {
namespace {

constexpr std::size_t kMinFitPoints = 3;  // two points leave no error to estimate

// The two-sided quantile of Student's t for a confidence level.
double tFor(double confidence, double dof) {
    // A confidence of 0.95 asks for the 0.975 quantile, which leaves 2.5 % in each tail.
    return studentTQuantile(0.5 + confidence / 2.0, dof);
}

// `days` must not be empty and its days must have a soiling ratio, as both are read unchecked;
// fitIntervals sees to that.
SoilingInterval intervalOf(const std::vector<const DayValue*>& days,
                           const IntervalSettings& settings) {
    SoilingInterval interval;
    interval.start = days.front()->day;
    interval.end = days.back()->day;
    interval.validDays = static_cast<int>(days.size());
    if (interval.validDays < settings.minValidDays) return interval;
    std::vector<double> x;
    std::vector<double> y;
    for (const DayValue* d : days) {
        // Counting from the run's start makes the intercept the ratio on its first valid day.
        x.push_back(static_cast<double>(d->day - interval.start));
        y.push_back(*d->soilingRatio);
    }
    const auto fit = fitLine(x, y);
    if (!fit) return interval;
    interval.fitted = true;
    interval.slopePerDay = fit->slope;
    interval.slopeStdError = fit->slopeStdError;
    interval.dof = fit->dof;
    const double halfWidth = tFor(settings.confidence, fit->dof) * fit->slopeStdError;
    interval.slopeLow = fit->slope - halfWidth;
    interval.slopeHigh = fit->slope + halfWidth;
    interval.ratioAtStart = fit->intercept;
    interval.ratioAtEnd = fit->intercept + fit->slope * (interval.end - interval.start);
    return interval;
}

}  // namespace

std::optional<LineFit> fitLine(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    if (n < kMinFitPoints || y.size() != n) return std::nullopt;
    double meanX = 0;
    double meanY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - meanX) * (x[i] - meanX);
        sxy += (x[i] - meanX) * (y[i] - meanY);
    }
    // Without spread in x the slope would divide by zero.
    if (sxx <= 0) return std::nullopt;
    LineFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = meanY - fit.slope * meanX;
    double residuals = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = y[i] - (fit.intercept + fit.slope * x[i]);
        residuals += r * r;
    }
    // n is at least 3 here, so dof is at least 1 and can be divided by.
    fit.dof = static_cast<double>(n - 2);
    fit.slopeStdError = std::sqrt(residuals / fit.dof / sxx);
    return fit;
}

std::vector<SoilingInterval> fitIntervals(const std::vector<DayValue>& days,
                                          const std::vector<Cleaning>& cleanings,
                                          const IntervalSettings& settings) {
    std::vector<SoilingInterval> intervals;
    std::vector<const DayValue*> current;
    std::size_t nextCleaning = 0;
    for (const DayValue& d : days) {
        if (!d.valid || !d.soilingRatio) continue;
        bool cleaned = false;
        // Several cleanings may fall between two valid days; they make one cut. Valid days 1, 2
        // and 6 with cleanings on 3 and 5 give the runs {1, 2} and {6}. A valid day on the
        // cleaning's own date opens the new run.
        while (nextCleaning < cleanings.size() && d.day >= cleanings[nextCleaning].day) {
            cleaned = true;
            ++nextCleaning;
        }
        if (cleaned && !current.empty()) {
            intervals.push_back(intervalOf(current, settings));
            current.clear();
        }
        current.push_back(&d);
    }
    if (!current.empty()) intervals.push_back(intervalOf(current, settings));
    return intervals;
}

}  // namespace nivo::soiling
