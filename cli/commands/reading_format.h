#pragma once
// The lines nivo-cli writes for reads and firmware versions: a table as the values panel lays the
// values out, JSON (one object per line) and CSV (the columns of the program's recording). A
// fleet's lines carry the station's host. Pure: strings in, strings out.
#include <optional>
#include <string>

#include "core/readings/reading_csv.h"

namespace nivo::cli {

using HostTag = std::optional<std::string>;  // set for a station of a fleet

// Table: the read's time and try, then the values panel's rows (named values with units).
[[nodiscard]] std::string readingTable(const ReadingRecord& record);
// A fleet's table line: the host, then the same rows on one line, separated by " | ".
[[nodiscard]] std::string readingTableLine(const std::string& host, const ReadingRecord& record);
// One JSON object on one line: time, try, the values by their recording names (numbers; null
// where the panel shows "-"), the block's raw words.
[[nodiscard]] std::string readingJson(const HostTag& host, const ReadingRecord& record);

// CSV: a single station writes the recording's header and lines as they are; a fleet puts the
// host and an error column in front of them.
[[nodiscard]] std::string csvHeader(bool fleet);
[[nodiscard]] std::string readingCsv(const HostTag& host, const ReadingRecord& record);

// A station that gave no reading: the line of its fleet, in the chosen format.
[[nodiscard]] std::string failureTableLine(const std::string& host, const std::string& message);
[[nodiscard]] std::string failureJson(const HostTag& host, int exitStatus,
                                      const std::string& message);
[[nodiscard]] std::string failureCsv(const std::string& host, const std::string& message);

[[nodiscard]] std::string firmwareJson(const HostTag& host, int version);

// A text as a JSON string, quotes included. JSON is UTF-8: a byte that is not part of a UTF-8
// character (a device path in another encoding) becomes U+FFFD, so the object stays readable.
[[nodiscard]] std::string jsonString(const std::string& text);

}  // namespace nivo::cli
