/*
 * Builds the object by joining strings. The values come from decodeMeasurement as display texts
 * and go out digit for digit where they fit JSON's number grammar, so nothing is parsed or rounded
 * again.
 */
#include "core/readings/reading_json.h"

#include <regex>

#include "core/readings/measurement_decoding.h"
#include "station/json_string.h"
#include "station/measurement_values.h"

namespace nivo {
namespace {

// The panel's text as a JSON number when it is one; the text itself otherwise.
std::string jsonNumberOrNull(const std::string& text) {
    // Stricter than a number parser: "-0.5" matches, but "007", "+5" and "1." don't and go out
    // quoted, which keeps the line valid JSON.
    static const std::regex kJsonNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?)");
    if (text == kNoValueText) return "null";
    return std::regex_match(text, kJsonNumber) ? text : jsonString(text);
}

}  // namespace

std::string jsonHostMember(const std::optional<std::string>& host) {
    // The comma is built in, so the caller must write another member after it, as "ok" is below.
    return host ? "\"host\":" + jsonString(*host) + "," : std::string();
}

std::string readingJsonObject(const std::optional<std::string>& host, const ReadingRecord& record) {
    const ValueTexts t = decodeMeasurement(record.words);
    std::string out = "{" + jsonHostMember(host) +
                      "\"ok\":true,\"time\":" + jsonString(isoTimeText(record.time)) +
                      ",\"try\":" + std::to_string(record.tryNumber) + ",\"values\":{";
    const char* comma = "";
    for (const MeasurementValue& v : kMeasurementValues) {
        out += comma + jsonString(v.column) + ":" + jsonNumberOrNull(t[v.value]);
        comma = ",";
    }
    out += "},\"registers\":[";
    for (size_t i = 0; i < record.words.size(); ++i)
        out += (i ? "," : "") + std::to_string(record.words[i]);
    return out + "]}";
}

}  // namespace nivo
