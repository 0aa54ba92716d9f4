#pragma once
// A day's soiling ratio from its samples. Each calendar day, as the recording wrote its dates,
// keeps the samples with enough clean irradiance, inside the window around solar noon and stable
// (close to the sample before, which came shortly before); the day's soiling ratio is their
// irradiance-weighted mean Σ(G·SR)/ΣG. A day is valid when it kept enough samples over a long
// enough span.
// DayState and finishDay are plain data and a pure function; the aggregator feeds them rows in
// time order and keeps only the days a row may still fall on.
// Thread: one at a time (the reading thread).
#include <cstdint>
#include <optional>
#include <vector>

#include "core/soiling/reading/recording_row.h"
#include "core/soiling/soiling_settings.h"

namespace nivo::soiling {

struct DayValue {
    int32_t day = 0;            // days since 1970-01-01
    int32_t offsetSeconds = 0;  // the UTC offset its rows were written with (the last row's)
    int64_t rows = 0;           // its rows, kept or not
    int64_t samples = 0;        // kept
    int64_t dark = 0;           // not kept: clean irradiance below the threshold
    int64_t outsideWindow = 0;  // not kept: too far from solar noon
    int64_t unstable = 0;       // not kept: changed too much since the sample before, or none
                                // came shortly before
    std::optional<double> soilingRatio;     // over the kept samples; none when none was kept
    double insolationWhM2 = 0;              // of the kept samples
    std::optional<double> currentRatio;     // Σ soiled current / Σ clean current over the kept
    std::optional<int64_t> solarNoonUtcMs;  // none on a day without light and no longitude
    int64_t firstKeptMs = 0;
    int64_t lastKeptMs = 0;
    bool valid = false;
};

// A sample bright enough to be kept, as the day holds it until its noon is known.
struct BrightSample {
    int64_t utcMs = 0;
    float clean = 0;
    float ratio = 0;
    float cleanCurrent = 0;
    float soiledCurrent = 0;
    int64_t sinceLastMs = 0;  // from the sample before it (of any day)
    bool stable = false;
};

struct DayState {
    int32_t day = 0;
    int32_t offsetSeconds = 0;
    int64_t dark = 0;
    // The irradiance-weighted centre of the day's samples: Σ G and Σ G·(t − the day's start).
    double weight = 0;
    double weightedMs = 0;
    std::vector<BrightSample> bright;  // in time order
};

[[nodiscard]] DayValue finishDay(const DayState& state, const DailySettings& settings);

class DailyAggregator {
public:
    explicit DailyAggregator(const DailySettings& settings) : settings_(settings) {}

    // Rows in time order (as the row sorter hands them out).
    void add(const RecordingRow& row);
    // Every day, in date order.
    [[nodiscard]] std::vector<DayValue> finish();

private:
    void closeDaysBefore(int64_t utcMs);
    DayState& dayOf(const RecordingRow& row);

    DailySettings settings_;
    std::vector<DayState> open_;  // the days a later row may still fall on: two or three
    std::vector<DayValue> done_;
    bool hasPrevious_ = false;
    int64_t previousMs_ = 0;
    float previousClean_ = 0;
};

}  // namespace nivo::soiling
