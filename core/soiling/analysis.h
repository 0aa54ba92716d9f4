#pragma once
// The soiling summary of one or more recordings: read them in one streaming pass into daily
// values, then find the cleanings, fit the intervals between them and sum the period up. The
// pass holds the rows of the reorder window and the bright samples of the days still open, never
// the file: memory does not grow with the recordings' length.
// Thread: any; one call runs on the caller's thread (the window runs it on a worker).
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/soiling/method/cleanings.h"
#include "core/soiling/method/daily_values.h"
#include "core/soiling/method/intervals.h"
#include "core/soiling/method/summary.h"
#include "core/soiling/reading/read_error.h"
#include "core/soiling/reading/read_tally.h"
#include "core/soiling/soiling_settings.h"

namespace nivo::soiling {

struct ReadProgress {
    // Bytes read so far and in all (0 when not known: a pipe), now and then; on the reading
    // thread.
    std::function<void(int64_t done, int64_t total)> report;
    // Looked at now and then; once set, the reading ends with ReadFault::Cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// What reading gave: the days and what was met on the way.
struct DailyRead {
    std::vector<std::string> files;  // as given
    std::vector<DayValue> days;      // in date order
    RowCounts rows;
    std::vector<std::string> notes;  // "FILE:LINE: ..." messages
};

struct Analysis {
    Settings settings;  // as used
    DailyRead read;
    CleaningSearch cleanings;
    std::vector<SoilingInterval> intervals;
    Summary summary;
};

[[nodiscard]] std::variant<DailyRead, ReadError> readDailyValues(const std::vector<QString>& paths,
                                                                 const Settings& settings,
                                                                 const ReadProgress& progress);
// Everything after the reading: pure. Settings that only the summary uses (the plant's figures)
// can change without reading again.
[[nodiscard]] Analysis analyse(DailyRead read, const Settings& settings);

[[nodiscard]] std::variant<Analysis, ReadError> analyseRecordings(const std::vector<QString>& paths,
                                                                  const Settings& settings,
                                                                  const ReadProgress& progress);

}  // namespace nivo::soiling
