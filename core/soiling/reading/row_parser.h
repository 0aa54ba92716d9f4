#pragma once
// One line of a recording turned into a row, or the reason it holds none. Only the fields the
// soiling summary uses are read; the line's field count is checked against the header.
// Pure, any thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/soiling/reading/recording_header.h"
#include "core/soiling/reading/recording_row.h"
#include "core/soiling/reading/skip_reasons.h"

namespace nivo::soiling {

// UTC offsets a time may carry, as the world's zones have them.
inline constexpr int32_t kMinUtcOffsetSeconds = -12 * 3600;
inline constexpr int32_t kMaxUtcOffsetSeconds = 14 * 3600;

struct RecordingTime {
    int64_t utcMs = 0;
    int32_t offsetSeconds = 0;
    int32_t localDay = 0;  // the date as written
};

// "2026-12-15T14:03:07.250+01:00", the one form the recording writes; nullopt for anything else
// (another form, a date or time that does not exist, an offset no zone has).
[[nodiscard]] std::optional<RecordingTime> parseRecordingTime(std::string_view text);

// `line` without its line end. Fills `row`'s time, day, values and hash (not its file and line);
// the reason when the line holds no row.
[[nodiscard]] std::optional<SkipReason> parseRow(std::string_view line,
                                                 const RecordingLayout& layout, RecordingRow& row);

// A hash of the whole line, to tell exact copies apart from rows that merely share a time.
[[nodiscard]] uint64_t lineHash(std::string_view line);

}  // namespace nivo::soiling
