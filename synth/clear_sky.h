#pragma once
// Irradiance on a reference cell under a clear sky: the cell faces the equator tilted by the
// site's latitude, as stations are mounted; the sun's position from the declination and the hour
// angle of apparent solar time (the equation of time the analysis uses), the beam through the
// air mass by Meinel's attenuation, plus a diffuse share. Plausible day curves, not a model to
// design a plant with.
// Pure, any thread.
#include <cstdint>

#include "synth/synth_plan.h"

namespace nivo::synth {

// W/m², 0 at night.
[[nodiscard]] double clearSkyIrradiance(const SynthSite& site, int64_t utcMs);

}  // namespace nivo::synth
