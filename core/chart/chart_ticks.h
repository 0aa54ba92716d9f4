#pragma once
// The axis ticks of the charts on screen (the trend, the soiling summary), chosen so a person
// reads them at a glance: values on steps of 1, 2 or 5 times a power of ten, times on round
// seconds, minutes, hours or days. Both depend on the range alone, so the labels stay put from
// one redraw to the next until the range changes.
// Pure.
#include <cstdint>
#include <vector>

namespace nivo {

// A value axis: its ends are multiples of `step`, as is every tick between them.
struct ValueScale {
    double low = 0.0;
    double high = 1.0;
    double step = 0.5;
    int decimals = 1;  // what a label needs to show `step` exactly
};

// Values from `low` to `high` are padded by a margin that never crosses zero when the values
// don't (a flat curve by a share of its value), and
// the ends rounded out to the step: the smallest 1-2-5 step that needs no more than
// `maxTicks` ticks (at least 3). With nothing to show (low > high or NaN): 0 to 1.
[[nodiscard]] ValueScale valueScale(double low, double high, int maxTicks);
// The same without the margin: `low` to `high` rounded out to the step (a range that is no span
// is padded as valueScale pads it).
[[nodiscard]] ValueScale roundScale(double low, double high, int maxTicks);

// Where time ticks fall: every multiple of `stepMsecs` of local time from `fromMsecs` to
// `toMsecs`.
struct TimeTicks {
    int64_t stepMsecs = 0;
    std::vector<int64_t> at;  // milliseconds since the epoch, in order
};

// The smallest round step (1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2, 3, 6, 12 h;
// days) that puts no more than `maxTicks` ticks (at least 1) between `fromMsecs` and
// `toMsecs`. `utcOffsetMsecs` is local time's offset, so an hour tick falls on the local hour.
// No step is shorter than `leastStepMsecs`: an axis labelled by dates alone wants whole days.
[[nodiscard]] TimeTicks timeTicks(int64_t fromMsecs, int64_t toMsecs, int maxTicks,
                                  int64_t utcOffsetMsecs, int64_t leastStepMsecs = 0);

}  // namespace nivo
