#pragma once
// How many measurement reads a commissioning check run makes and how far apart they start.
// Plain data.
#include "core/clock.h"

namespace nivo::report {

inline constexpr int kDefaultReads = 10;
inline constexpr int kMinReads = 2;  // one read cannot show a value changing
inline constexpr int kMaxReads = 3600;
inline constexpr Seconds kDefaultReadInterval{1.0};

struct RunPlan {
    int reads = kDefaultReads;
    Seconds interval = kDefaultReadInterval;  // from one read's start to the next one's
};

}  // namespace nivo::report
