#pragma once
// A made-up recording with a known answer: a station at a site (longitude, latitude, UTC offset)
// read every few seconds for some days, its modules soiling at a known rate and cleaned on chosen
// days, clouds passing over a chosen share of the samples, noise on every value. The same plan
// and seed give the same rows on every machine.
// Plain data.
#include <cstdint>
#include <vector>

#include "core/soiling/civil_day.h"

namespace nivo::synth {

struct SynthSite {
    double longitude = 8.5;  // degrees east
    double latitude = 47.0;  // degrees north
    int32_t utcOffsetSeconds = 2 * 3600;
};

struct SynthPlan {
    SynthSite site;
    int32_t firstDay = soiling::daysFromCivil(2026, 6, 1);  // days since 1970-01-01
    int days = 30;
    int intervalSeconds = 60;
    double soilingPercentPerDay = 0.3;  // the soiling ratio falls this much a day
    // Days (0 = the first) cleaned at local midnight before them: each is the first clean day.
    std::vector<int> cleaningDays;
    double cloudShare = 0.1;         // of the samples, under a cloud
    double cloudMinutes = 10.0;      // a cloud's shade lasts this long on average
    double irradianceNoise = 0.005;  // relative, one standard deviation
    double ratioNoise = 0.002;       // of the soiling ratio, one standard deviation
    uint64_t seed = 1;
};

// The soiling ratio the plan gives at a moment (ms since 1970 UTC), before clouds and noise.
[[nodiscard]] double plannedRatio(const SynthPlan& plan, int64_t utcMs);

}  // namespace nivo::synth
