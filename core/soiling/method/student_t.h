#pragma once
// Student's t-distribution: its distribution function from the regularized incomplete beta
// function (a continued fraction), and its quantile by bisection on that, for confidence
// intervals of fitted rates.
// Pure, any thread.

namespace nivo::soiling {

// P(T ≤ t) for `dof` degrees of freedom (> 0).
[[nodiscard]] double studentTCdf(double t, double dof);
// The t with P(T ≤ t) = p, for 0 < p < 1 and `dof` > 0.
[[nodiscard]] double studentTQuantile(double p, double dof);

}  // namespace nivo::soiling
