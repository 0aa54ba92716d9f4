#pragma once
// Every threshold of the soiling summary, named once with its default. The defaults follow common
// practice (README, "Soiling summary", says where each comes from); callers change what the user
// asked to change and keep the rest.
// Plain data, readable from every thread.
#include <chrono>
#include <cstdint>
#include <optional>

namespace nivo::soiling {

using std::chrono::milliseconds;

// Reading the recordings.
struct ReadSettings {
    // Rows out of time order by up to this much (a clock stepped back a little, files that
    // overlap) are put in order; a row earlier than that behind the newest row read is skipped
    // as "clock_stepped_back". Memory holds the rows of this span.
    milliseconds reorderWindow{std::chrono::minutes(10)};
    // Messages with a file and line kept per kind; the rest are counted.
    int notesPerKind = 5;
};

// Which samples of a day count, and when a day is valid.
struct DailySettings {
    double minIrradiance = 500.0;                        // W/m², clean cell
    milliseconds noonHalfWindow{std::chrono::hours(2)};  // kept: within this of solar noon
    double stableTolerance = 0.05;                    // of the previous sample's clean irradiance
    milliseconds stableGap{std::chrono::minutes(2)};  // the previous sample at most this earlier
    int minSamples = 10;                              // a valid day keeps at least this many
    milliseconds minSpan{std::chrono::minutes(30)};   // from its first kept sample to its last
    // Degrees east (west negative). Given: solar noon from it and the equation of time; not
    // given: the irradiance-weighted centre of the day's samples.
    std::optional<double> longitude;
};

// When a rise of the daily soiling ratio is a cleaning.
struct CleaningSettings {
    double minRise = 0.01;     // over the last valid day's ratio
    double fenceFactor = 1.5;  // Tukey's upper fence: Q3 + this × IQR of the day-to-day changes
    // The fence needs a few changes to mean anything; with fewer only minRise counts.
    int minChangesForFence = 4;
};

// Fitting a soiling rate between cleanings.
struct IntervalSettings {
    int minValidDays = 7;      // shorter intervals are listed, not fitted
    double confidence = 0.95;  // of the rate's interval
};

// The plant's figures for the cleaning interval that pays; all three or none.
struct PlantFigures {
    std::optional<double> dailyYieldKWh;  // kWh a day, clean
    std::optional<double> price;          // per kWh
    std::optional<double> cleaningCost;   // per cleaning, in the price's currency
};

struct Settings {
    ReadSettings read;
    DailySettings daily;
    CleaningSettings cleaning;
    IntervalSettings intervals;
    PlantFigures plant;
};

}  // namespace nivo::soiling
