#include "core/soiling/reading/recording_header.h"

#include <algorithm>
#include <cstddef>

#include "core/readings/reading_csv.h"
#include "station/measurement_values.h"

namespace nivo::soiling {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A header column shown in a message is cut to this many characters.
constexpr std::size_t kShownColumnChars = 40;

std::string_view withoutMark(std::string_view line) {
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        line.remove_prefix(kByteOrderMark.size());
    }
    return line;
}

std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        cells.emplace_back(
            line.substr(start, comma == std::string_view::npos ? line.npos : comma - start));
        if (comma == std::string_view::npos) return cells;
        start = comma + 1;
    }
}

std::string shown(const std::string& column) {
    if (column.size() <= kShownColumnChars) return "\"" + column + "\"";
    return "\"" + column.substr(0, kShownColumnChars) + "...\"";
}

int columnOf(Value v) {
    const std::vector<std::string>& columns = recordingColumns();
    const auto it = std::find(columns.begin(), columns.end(), measurementValue(v).column);
    return static_cast<int>(it - columns.begin());
}

}  // namespace

const std::vector<std::string>& recordingColumns() {
    static const std::vector<std::string> columns = [] {
        std::string header = readingCsvHeader();
        while (!header.empty() && (header.back() == '\n' || header.back() == '\r'))
            header.pop_back();
        return split(header);
    }();
    return columns;
}

const RecordingLayout& recordingLayout() {
    static const RecordingLayout layout{static_cast<int>(recordingColumns().size()),
                                        0,
                                        columnOf(Value::CleanIrradiance),
                                        columnOf(Value::CleanCurrent),
                                        columnOf(Value::SoiledCurrent),
                                        columnOf(Value::SoilingRatio)};
    return layout;
}

bool isRecordingHeader(std::string_view line) {
    static const std::string header = [] {
        std::string h;
        for (const std::string& c : recordingColumns())
            h += (h.empty() ? "" : ",") + c;
        return h;
    }();
    return withoutMark(line) == header;
}

std::optional<std::string> headerMismatch(std::string_view line) {
    if (isRecordingHeader(line)) return std::nullopt;
    const std::vector<std::string>& want = recordingColumns();
    const std::vector<std::string> got = split(withoutMark(line));
    if (got.empty() || got.front() != want.front()) {
        return "its first line is not a recording's header (that begins with \"" + want.front() +
               "," + want[1] + "\")";
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (i >= got.size()) return "the header lacks the column " + shown(want[i]);
        if (got[i] != want[i]) {
            const bool moved = std::find(got.begin(), got.end(), want[i]) != got.end();
            return "column " + std::to_string(i + 1) + " of the header is " + shown(got[i]) +
                   " where a recording has " + shown(want[i]) +
                   (moved ? " (it stands in another column)" : " (the header lacks it)");
        }
    }
    return "the header has a column the recording does not: " + shown(got[want.size()]);
}

}  // namespace nivo::soiling
