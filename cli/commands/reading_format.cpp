#include "cli/commands/reading_format.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <vector>

#include "core/concat.h"
#include "core/readings/measurement_decoding.h"
#include "core/readings/values_layout.h"

namespace nivo::cli {
namespace {

constexpr const char* kNewline = "\n";
constexpr const char* kCrLf = "\r\n";
constexpr const char* kRowSeparator = " | ";
constexpr size_t kCaptionWidth = 15;
constexpr size_t kCellWidth = 15;
constexpr unsigned char kUtf8ContinuationMask = 0xC0;
constexpr unsigned char kUtf8Continuation = 0x80;
constexpr unsigned char kFirstPrintable = 0x20;

struct Cell {
    const std::string* text;
    std::string_view unit;
};
struct Row {
    std::string caption;
    std::vector<Cell> cells;
};

// The values panel's rows, each with its values' texts and units.
std::vector<Row> panelRows(const ValueTexts& t) {
    std::vector<Row> rows;
    for (const ValuesRow& r : kValuesRows) {
        Row row{std::string(r.caption), {}};
        for (Value v : r.values())
            row.cells.push_back(Cell{&t[v], measurementValue(v).unit});
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string cellText(const Cell& cell) {
    if (*cell.text == kNoValueText || cell.unit.empty()) return *cell.text;
    return *cell.text + " " + std::string(cell.unit);
}

// Characters on screen, not bytes: "²" and "°" take two bytes each.
size_t displayWidth(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & kUtf8ContinuationMask) != kUtf8Continuation;
    }));
}

std::string padded(const std::string& text, size_t width) {
    const size_t w = displayWidth(text);
    return text + std::string(w < width ? width - w : 1, ' ');
}

std::string rightTrimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string jsonNumberOrNull(const std::string& text) {
    static const std::regex kJsonNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?)");
    if (text == kNoValueText) return "null";
    return std::regex_match(text, kJsonNumber) ? text : jsonString(text);
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

size_t csvColumnCount(const std::string& line) {
    return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

std::string hostMember(const HostTag& host) {
    return host ? "\"host\":" + jsonString(*host) + "," : std::string();
}

}  // namespace

std::string jsonString(const std::string& text) {
    const QByteArray valid =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    std::string out = "\"";
    for (char ch : valid) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < kFirstPrintable) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string readingTable(const ReadingRecord& record) {
    const ValueTexts t = decodeMeasurement(record.words);
    std::string out =
        "time " + isoTimeText(record.time) + "  try " + std::to_string(record.tryNumber) + kNewline;
    std::string header = std::string(kCaptionWidth, ' ');
    for (std::string_view h : kValueColumnHeadings)
        header += padded(std::string(h), kCellWidth);
    out += rightTrimmed(header) + kNewline;
    for (const Row& row : panelRows(t)) {
        std::string line = padded(row.caption, kCaptionWidth);
        for (const Cell& cell : row.cells)
            line += padded(cellText(cell), kCellWidth);
        out += rightTrimmed(line) + kNewline;
    }
    return out;
}

std::string readingTableLine(const std::string& host, const ReadingRecord& record) {
    const ValueTexts t = decodeMeasurement(record.words);
    std::string out = host;
    std::string separator = "  ";
    for (const Row& row : panelRows(t)) {
        out += separator + row.caption;
        for (const Cell& cell : row.cells)
            out += concat(" ", cellText(cell));
        separator = kRowSeparator;
    }
    return out + kNewline;
}

std::string readingJson(const HostTag& host, const ReadingRecord& record) {
    const ValueTexts t = decodeMeasurement(record.words);
    std::string out = "{" + hostMember(host) +
                      "\"ok\":true,\"time\":" + jsonString(isoTimeText(record.time)) +
                      ",\"try\":" + std::to_string(record.tryNumber) + ",\"values\":{";
    const char* comma = "";
    for (const MeasurementValue& v : kMeasurementValues) {
        out += comma + jsonString(std::string(v.column)) + ":" + jsonNumberOrNull(t[v.value]);
        comma = ",";
    }
    out += "},\"registers\":[";
    for (size_t i = 0; i < record.words.size(); ++i)
        out += (i ? "," : "") + std::to_string(record.words[i]);
    return out + "]}" + kNewline;
}

std::string csvHeader(bool fleet) {
    return (fleet ? std::string("host,error,") : std::string()) + readingCsvHeader();
}

std::string readingCsv(const HostTag& host, const ReadingRecord& record) {
    return (host ? csvField(*host) + ",," : std::string()) + readingCsvLine(record);
}

std::string failureTableLine(const std::string& host, const std::string& message) {
    return host + "  error: " + message + kNewline;
}

std::string failureJson(const HostTag& host, int exitStatus, const std::string& message) {
    return "{" + hostMember(host) + "\"ok\":false,\"status\":" + std::to_string(exitStatus) +
           ",\"error\":" + jsonString(message) + "}" + kNewline;
}

std::string failureCsv(const std::string& host, const std::string& message) {
    // As many (empty) columns as a reading's line has, so every line parses alike.
    const size_t empty = csvColumnCount(readingCsvHeader());
    return csvField(host) + "," + csvField(message) + std::string(empty, ',') + kCrLf;
}

std::string firmwareJson(const HostTag& host, int version) {
    return "{" + hostMember(host) + "\"ok\":true,\"firmware\":" + std::to_string(version) + "}" +
           kNewline;
}

}  // namespace nivo::cli
