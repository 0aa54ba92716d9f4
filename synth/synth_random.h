#pragma once
// Random numbers that are the same on every machine for a seed: the 64-bit Mersenne Twister is
// fixed by the C++ standard, the distributions of the standard library are not, so uniform and
// normal draws are made here.
// Thread: one at a time.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace nivo::synth {

class SynthRandom {
public:
    explicit SynthRandom(uint64_t seed) : engine_(seed) {}

    // In [0, 1).
    double uniform() {
        constexpr int kMantissaBits = 53;
        constexpr double kScale = 1.0 / static_cast<double>(uint64_t{1} << kMantissaBits);
        return static_cast<double>(engine_() >> (64 - kMantissaBits)) * kScale;
    }
    // Mean 0, standard deviation 1 (Box and Muller).
    double normal() {
        if (spare_) {
            spare_ = false;
            return spareValue_;
        }
        const double u = 1.0 - uniform();  // in (0, 1]: its logarithm is finite
        const double v = uniform();
        const double r = std::sqrt(-2.0 * std::log(u));
        spareValue_ = r * std::sin(2.0 * std::numbers::pi * v);
        spare_ = true;
        return r * std::cos(2.0 * std::numbers::pi * v);
    }

private:
    std::mt19937_64 engine_;
    bool spare_ = false;
    double spareValue_ = 0;
};

}  // namespace nivo::synth
