#pragma once
// One measurement read as a CSV record: the format of recorded readings and of the command-line
// tool's CSV output, so a file from either opens the same way. RFC 4180 with CRLF line ends;
// numbers always with a "." whatever the locale, since they are the values panel's own texts.
// Pure: no files, no state.
#include <QDateTime>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/link/measurement_read.h"
#include "station/register_map.h"

namespace nivo {

struct ReadingRecord {
    QDateTime time;           // when the answer came in; written with its UTC offset
    long long tryNumber = 0;  // the read's try number, as in "Values updated successfully (try #N)"
    std::array<uint16_t, station::kMeasBlockCount> words{};  // the measurement block as read
};

// The record of an answered measurement read; none for an answer shorter than the block. Extra
// words are ignored, as the values panel ignores them.
[[nodiscard]] std::optional<ReadingRecord> readingRecordOf(const QDateTime& time,
                                                           long long tryNumber,
                                                           std::span<const uint16_t> words);
// The record of a measurement read as its listeners are told of it, at `time`: none for a read
// that failed or an answer shorter than the block. The window's recording and nivo-cli's reads
// both make their records here.
[[nodiscard]] std::optional<ReadingRecord> readingRecordOf(const QDateTime& time,
                                                           const MeasurementRead& read);

// The header line, CRLF included: time, try, the values with units in their names, then the
// block's raw words.
[[nodiscard]] std::string readingCsvHeader();
// One record's line, CRLF included. Values are the values panel's texts; a field the panel would
// show as "-" is empty.
[[nodiscard]] std::string readingCsvLine(const ReadingRecord& record);
// ISO 8601 with milliseconds and the UTC offset, e.g. "2026-12-15T14:03:07.250+01:00".
[[nodiscard]] std::string isoTimeText(const QDateTime& time);

}  // namespace nivo
