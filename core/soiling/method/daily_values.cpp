/*
 * Gathers time-ordered rows into calendar days and reduces each day to one soiling ratio with its
 * counts. Bright samples are stored rather than summed at once, because without a longitude solar
 * noon is worked out from the whole day's light. A day is finished when the incoming rows have
 * passed the last moment its date can have, or when the input ends. Stability is judged as a row
 * arrives, against the row before it, so the order of the rows matters.
 */
#include "core/soiling/method/daily_values.h"

#include <algorithm>
#include <cmath>

#include "core/soiling/civil_day.h"
#include "core/soiling/method/solar_noon.h"
#include "core/soiling/reading/row_parser.h"

namespace nivo::soiling {
namespace {

constexpr double kMsPerHour = 3600.0 * 1000.0;

int64_t dayStartMs(int32_t day) {
    return int64_t{day} * kMsPerDay;
}

// The latest moment a row written on `day` can have: its end at the westernmost offset.
int64_t lastMomentOf(int32_t day) {
    // An offset west of UTC is negative, so subtracting it moves the end later: at -12:00 a date
    // lasts until noon UTC of the next day.
    return dayStartMs(day + 1) - int64_t{kMinUtcOffsetSeconds} * kMsPerSecond;
}

}  // namespace

DayValue finishDay(const DayState& state, const DailySettings& settings) {
    DayValue v;
    v.day = state.day;
    v.offsetSeconds = state.offsetSeconds;
    v.rows = state.dark + static_cast<int64_t>(state.bright.size());
    v.dark = state.dark;
    if (settings.longitude) {
        v.solarNoonUtcMs = solarNoonUtcMs(state.day, *settings.longitude);
    } else if (state.weight > 0) {
        // The centre of the light stands in for noon: 100 W/m² at 10:00 and 300 W/m² at 14:00 give
        // 13:00.
        v.solarNoonUtcMs = dayStartMs(state.day) + std::llround(state.weightedMs / state.weight);
    }
    double weight = 0;
    double weightedRatio = 0;
    double insolation = 0;  // W/m² × ms
    double cleanCurrent = 0;
    double soiledCurrent = 0;
    const int64_t halfWindow = settings.noonHalfWindow.count();
    for (const BrightSample& s : state.bright) {
        // The window is tested before stability, so a sample failing both counts once, and dark,
        // outsideWindow, unstable and samples add up to rows.
        if (!v.solarNoonUtcMs || std::llabs(s.utcMs - *v.solarNoonUtcMs) > halfWindow) {
            ++v.outsideWindow;
            continue;
        }
        if (!s.stable) {
            ++v.unstable;
            continue;
        }
        if (v.samples == 0) v.firstKeptMs = s.utcMs;
        v.lastKeptMs = s.utcMs;
        ++v.samples;
        weight += s.clean;
        weightedRatio += static_cast<double>(s.clean) * s.ratio;
        // Each sample stands for the time since the row before it: 1000 W/m² over 60000 ms adds
        // about 16.7 Wh/m² after the division below.
        insolation += static_cast<double>(s.clean) * static_cast<double>(s.sinceLastMs);
        cleanCurrent += s.cleanCurrent;
        soiledCurrent += s.soiledCurrent;
    }
    if (weight > 0) v.soilingRatio = weightedRatio / weight;
    v.insolationWhM2 = insolation / kMsPerHour;
    if (cleanCurrent > 0) v.currentRatio = soiledCurrent / cleanCurrent;
    v.valid = v.samples >= settings.minSamples &&
              v.lastKeptMs - v.firstKeptMs >= settings.minSpan.count();
    return v;
}

// The reference points into open_, so it holds only until a day is next added or closed.
DayState& DailyAggregator::dayOf(const RecordingRow& row) {
    for (DayState& d : open_) {
        if (d.day == row.localDay) return d;
    }
    open_.push_back(DayState{});
    open_.back().day = row.localDay;
    return open_.back();
}

void DailyAggregator::closeDaysBefore(int64_t utcMs) {
    // A row's time lies before the last moment of its date (the parser holds offsets to the
    // world's), and rows come in time order: a day closed here gets no later row.
    auto closed = std::stable_partition(open_.begin(), open_.end(), [utcMs](const DayState& d) {
        return lastMomentOf(d.day) >= utcMs;
    });
    for (auto it = closed; it != open_.end(); ++it)
        done_.push_back(finishDay(*it, settings_));
    open_.erase(closed, open_.end());
}

void DailyAggregator::add(const RecordingRow& row) {
    closeDaysBefore(row.utcMs);
    DayState& day = dayOf(row);
    day.offsetSeconds = row.offsetSeconds;
    // Rows too dim to be kept still shape the noon estimate; zero and negative readings must not,
    // as they would carry no weight or a negative one.
    if (row.clean > 0) {
        day.weight += row.clean;
        day.weightedMs +=
            static_cast<double>(row.clean) * static_cast<double>(row.utcMs - dayStartMs(day.day));
    }
    if (row.clean < settings_.minIrradiance) {
        ++day.dark;
    } else {
        BrightSample s;
        s.utcMs = row.utcMs;
        s.clean = row.clean;
        s.ratio = row.ratio;
        s.cleanCurrent = row.cleanCurrent;
        s.soiledCurrent = row.soiledCurrent;
        // The very first row has nothing to be compared with and stays unstable.
        if (hasPrevious_) {
            s.sinceLastMs = row.utcMs - previousMs_;
            // The tolerance is a share of the previous reading: 0.1 after 800 W/m² allows a change
            // of about 80 either way.
            s.stable =
                s.sinceLastMs <= settings_.stableGap.count() &&
                std::fabs(row.clean - previousClean_) <= settings_.stableTolerance * previousClean_;
        }
        day.bright.push_back(s);
    }
    // Dark rows are remembered too, so the first bright sample after one is measured against it.
    hasPrevious_ = true;
    previousMs_ = row.utcMs;
    previousClean_ = row.clean;
}

std::vector<DayValue> DailyAggregator::finish() {
    for (const DayState& d : open_)
        done_.push_back(finishDay(d, settings_));
    open_.clear();
    // Rows with different offsets can open a later date before an earlier one, so the order of
    // closing is not relied on.
    std::sort(done_.begin(), done_.end(),
              [](const DayValue& a, const DayValue& b) { return a.day < b.day; });
    return std::move(done_);
}

}  // namespace nivo::soiling
