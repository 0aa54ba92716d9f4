/*
 * Turns a measurement, a failed read or a firmware version into output text as a table, JSON or
 * CSV. Each format is one entry in a static table of function pointers: a caller picks it by name
 * or takes the default, writes its header if it has one, then calls the entry once per result. A
 * host tag selects the fleet's form of a line, its absence the single station's. No lock is taken
 * here: readMeasurement holds localTimeMutex around the reading call, for the time's offset.
 */
#include "cli/commands/reading_format.h"

#include <QString>
#include <algorithm>
#include <vector>

#include "cli/options.h"
#include "core/concat.h"
#include "core/link/register_reads.h"
#include "core/readings/measurement_decoding.h"
#include "core/readings/reading_json.h"
#include "core/readings/values_layout.h"
#include "station/json_string.h"

namespace nivo::cli {
namespace {

constexpr const char* kNewline = "\n";
constexpr const char* kCrLf = "\r\n";
constexpr const char* kRowSeparator = " | ";
constexpr const char* kHostSeparator = "  ";
constexpr size_t kCaptionWidth = 15;
constexpr size_t kCellWidth = 15;
constexpr unsigned char kUtf8ContinuationMask = 0xC0;
constexpr unsigned char kUtf8Continuation = 0x80;

// Borrows its text from the ValueTexts given to panelRows, which must outlive the rows; passing a
// temporary there would leave the pointers dangling.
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

// A value that is missing gets no unit after its placeholder.
std::string cellText(const Cell& cell) {
    if (*cell.text == kNoValueText || cell.unit.empty()) return *cell.text;
    return *cell.text + " " + std::string(cell.unit);
}

// Characters on screen, not bytes: "²" and "°" take two bytes each.
size_t displayWidth(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "m²" is 6D C2 B2, and
        // B2 & C0 is 80, so it counts as 2.
        return (static_cast<unsigned char>(c) & kUtf8ContinuationMask) != kUtf8Continuation;
    }));
}

// Never cuts, and adds at least one space so neighbours stay apart: at width 15, 12 characters get
// 3 spaces, while 15 get 1 and push the rest of the line right.
std::string padded(const std::string& text, size_t width) {
    const size_t w = displayWidth(text);
    return text + std::string(w < width ? width - w : 1, ' ');
}

std::string rightTrimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Quotes only where a comma, quote or line break would break the field, doubling inner quotes: a"b
// becomes "a""b".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Counts commas, so it holds only for a line without quoted commas, such as the header.
size_t csvColumnCount(const std::string& line) {
    return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

std::string tableReading(const HostTag& host, const ReadingRecord& record) {
    return host ? readingTableLine(*host, record) : readingTable(record);
}

std::string tableFailure(const std::string& host, int, const std::string& message) {
    return host + kHostSeparator + "error: " + message + kNewline;
}

std::string tableFirmware(const HostTag& host, int version) {
    return (host ? *host + kHostSeparator : std::string()) +
           firmwareVersionText(version).toStdString() + kNewline;
}

std::string jsonReading(const HostTag& host, const ReadingRecord& record) {
    return readingJsonObject(host, record) + kNewline;
}

// No comma is put after the host member, so jsonHostMember has to bring its own.
std::string jsonFailure(const std::string& host, int exitStatus, const std::string& message) {
    return "{" + jsonHostMember(host) + "\"ok\":false,\"status\":" + std::to_string(exitStatus) +
           ",\"error\":" + jsonString(message) + "}" + kNewline;
}

std::string jsonFirmware(const HostTag& host, int version) {
    return "{" + jsonHostMember(host) + "\"ok\":true,\"firmware\":" + std::to_string(version) +
           "}" + kNewline;
}

// A single station writes the recording's header and lines as they are; a fleet puts the host
// and an error column in front of them.
std::string csvHeader(bool fleet) {
    return (fleet ? std::string("host,error,") : std::string()) + readingCsvHeader();
}

// The second comma leaves the error column empty.
std::string csvReading(const HostTag& host, const ReadingRecord& record) {
    return (host ? csvField(*host) + ",," : std::string()) + readingCsvLine(record);
}

std::string csvFailure(const std::string& host, int, const std::string& message) {
    // As many (empty) columns as a reading's line has, so every line parses alike.
    const size_t empty = csvColumnCount(readingCsvHeader());
    // With a header of 3 columns this gives host, message and three commas: 5 fields, the same as
    // host, empty error and 3 values.
    return csvField(host) + "," + csvField(message) + std::string(empty, ',') + kCrLf;
}

std::vector<const ReadingFormat*> formatsFor(bool firmware) {
    std::vector<const ReadingFormat*> out;
    for (const ReadingFormat& f : readingFormats()) {
        if (!firmware || f.firmware) out.push_back(&f);
    }
    return out;
}

}  // namespace

// The first entry is the default. Being static, the table keeps pointers to its entries valid
// until the program ends. A null header means none is written; a null firmware function keeps the
// format out of the firmware lists, and readFirmware calls it unchecked, so such a format must be
// refused before.
const std::vector<ReadingFormat>& readingFormats() {
    static const std::vector<ReadingFormat> table = {
        {"table", "", nullptr, tableReading, tableFailure, tableFirmware},
        {"json", "one object per read, one line each", nullptr, jsonReading, jsonFailure,
         jsonFirmware},
        {"csv", "the columns of the program's recording", csvHeader, csvReading, csvFailure,
         nullptr},
    };
    return table;
}

// Matches exactly and gives null for an unknown name. It also finds formats without a firmware
// function.
const ReadingFormat* readingFormatNamed(const std::string& name) {
    for (const ReadingFormat& f : readingFormats()) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

const ReadingFormat& formatOrDefault(const ReadingFormat* format) {
    return format ? *format : readingFormats().front();
}

std::string readingFormatNames(bool firmware) {
    std::vector<std::string> names;
    for (const ReadingFormat* f : formatsFor(firmware))
        names.emplace_back(f->name);
    return orList(names);
}

std::string readingFormatHelp(bool firmware) {
    std::vector<std::string> entries;
    for (const ReadingFormat* f : formatsFor(firmware)) {
        std::string entry(f->name);
        // Comparing addresses works because formatsFor points into the one static table.
        if (f == &readingFormats().front()) {
            entry += " (default)";
        } else if (!firmware && !f->note.empty()) {
            entry += concat(" (", f->note, ")");
        }
        entries.push_back(std::move(entry));
    }
    return orList(entries);
}

std::string readingTable(const ReadingRecord& record) {
    const ValueTexts t = decodeMeasurement(record.words);
    std::string out =
        "time " + isoTimeText(record.time) + "  try " + std::to_string(record.tryNumber) + kNewline;
    std::string header = std::string(kCaptionWidth, ' ');
    for (std::string_view h : kValueColumnHeadings)
        header += padded(std::string(h), kCellWidth);
    // padded leaves spaces after the last cell, so each line is trimmed.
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
    // Two spaces follow the host; from the second row on, the bar separates the rows.
    std::string separator = kHostSeparator;
    for (const Row& row : panelRows(t)) {
        out += separator + row.caption;
        for (const Cell& cell : row.cells)
            out += concat(" ", cellText(cell));
        separator = kRowSeparator;
    }
    return out + kNewline;
}

}  // namespace nivo::cli
