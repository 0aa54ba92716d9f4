#include "core/soiling/method/student_t.h"

#include <cmath>
#include <limits>

namespace nivo::soiling {
namespace {

constexpr int kMaxFractionTerms = 300;
constexpr double kFractionTolerance = 1e-15;
constexpr double kTiny = 1e-300;  // keeps the continued fraction's divisions finite
constexpr int kBisections = 200;
constexpr int kMaxDoublings = 64;  // t up to 2^64: beyond any p a double can tell from 1
constexpr double kQuantileTolerance = 1e-12;

// The continued fraction of the incomplete beta function (modified Lentz's method).
double betaFraction(double a, double b, double x) {
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kMaxFractionTerms; ++m) {
        const double m2 = 2.0 * m;
        // The even step, then the odd one.
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < kFractionTolerance) break;
    }
    return h;
}

// The regularized incomplete beta function I_x(a, b).
double incompleteBeta(double a, double b, double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    // The fraction converges quickly on this side of the mean; the other side by symmetry.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * betaFraction(a, b, x) / a;
    return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

}  // namespace

double studentTCdf(double t, double dof) {
    const double x = dof / (dof + t * t);
    const double tail = 0.5 * incompleteBeta(dof / 2.0, 0.5, x);
    return t >= 0 ? 1.0 - tail : tail;
}

double studentTQuantile(double p, double dof) {
    if (!(p > 0.0 && p < 1.0) || !(dof > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.5) return 0.0;
    if (p < 0.5) return -studentTQuantile(1.0 - p, dof);
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < kMaxDoublings && studentTCdf(high, dof) < p; ++i)
        high *= 2.0;
    for (int i = 0; i < kBisections && high - low > kQuantileTolerance * high; ++i) {
        const double mid = 0.5 * (low + high);
        (studentTCdf(mid, dof) < p ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

}  // namespace nivo::soiling
