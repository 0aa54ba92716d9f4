#pragma once
// One row of a recording as the soiling summary needs it: when, which day it was written on,
// the four values it uses, and where it came from.
// Plain data.
#include <cstdint>

namespace nivo::soiling {

struct RecordingRow {
    int64_t utcMs = 0;          // the time, as milliseconds since 1970 UTC
    uint64_t contentHash = 0;   // of the whole line: rows with equal times and hashes are copies
    int64_t line = 0;           // in its file, the header being line 1
    uint32_t file = 0;          // index into the files analysed
    int32_t offsetSeconds = 0;  // the UTC offset the time was written with
    int32_t localDay = 0;       // the date as written, as days since 1970-01-01
    float clean = 0;            // clean cell irradiance, W/m²
    float ratio = 0;            // the station's soiling ratio
    float cleanCurrent = 0;     // A
    float soiledCurrent = 0;    // A
};

}  // namespace nivo::soiling
