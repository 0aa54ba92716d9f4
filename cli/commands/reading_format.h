#pragma once
// The formats nivo-cli writes reads and firmware versions in, one row each: a table as the values
// panel lays the values out, JSON (one object per line, as the MQTT gateway publishes it) and CSV
// (the columns of the program's recording). --format's names, its refusal and its help lines are
// made from the rows. A fleet's lines carry the station's host. Pure: strings in, strings out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/readings/reading_csv.h"

namespace nivo::cli {

using HostTag = std::optional<std::string>;  // set for a station of a fleet

struct ReadingFormat {
    std::string_view name;
    std::string_view note;  // what read writes in it, for its help; "" for the default
    // Before the first reading: CSV's header (a fleet's with the host and error columns in
    // front); nullptr for none.
    std::string (*header)(bool fleet);
    std::string (*reading)(const HostTag& host, const ReadingRecord& record);
    // A station of a fleet that gave no reading or version: its line among the others.
    std::string (*failure)(const std::string& host, int exitStatus, const std::string& message);
    // The firmware version; nullptr: fw does not write this format.
    std::string (*firmware)(const HostTag& host, int version);
};

// The first is the default.
[[nodiscard]] const std::vector<ReadingFormat>& readingFormats();
[[nodiscard]] const ReadingFormat* readingFormatNamed(const std::string& name);
// `format` as an options struct keeps it: nullptr for the default.
[[nodiscard]] const ReadingFormat& formatOrDefault(const ReadingFormat* format);

// "table, json or csv"; for the firmware, the ones fw writes.
[[nodiscard]] std::string readingFormatNames(bool firmware);
// What --format F takes, for the help: read's formats with their notes, fw's by name.
[[nodiscard]] std::string readingFormatHelp(bool firmware);

// Table: the read's time and try, then the values panel's rows (named values with units).
[[nodiscard]] std::string readingTable(const ReadingRecord& record);
// A fleet's table line: the host, then the same rows on one line, separated by " | ".
[[nodiscard]] std::string readingTableLine(const std::string& host, const ReadingRecord& record);

}  // namespace nivo::cli
