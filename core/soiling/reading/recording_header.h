#pragma once
// The recording's header, taken from the CSV record itself (core/readings), and where the values
// the soiling summary reads stand in it. A file is a recording when its first line is exactly
// that header (a byte-order mark and either line end allowed, as editors leave them).
// Pure, any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivo::soiling {

struct RecordingLayout {
    int fields = 0;  // every row has exactly these
    int time = 0;
    int clean = 0;  // clean irradiance
    int cleanCurrent = 0;
    int soiledCurrent = 0;
    int ratio = 0;  // soiling ratio
};

// The header's columns, in order.
[[nodiscard]] const std::vector<std::string>& recordingColumns();
[[nodiscard]] const RecordingLayout& recordingLayout();

// `line` without its line end. Whether it is the header, byte-order mark aside.
[[nodiscard]] bool isRecordingHeader(std::string_view line);
// Why the first line is not the header ("column 8 is \"soiling\" where a recording has
// \"soiling_ratio\""); nullopt when it is.
[[nodiscard]] std::optional<std::string> headerMismatch(std::string_view line);

}  // namespace nivo::soiling
