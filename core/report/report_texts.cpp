/*
 * Words the report's sections as strings and tables, so that each printable form shows the same
 * text. Each public function reads the Report and returns a new value, with no state kept between
 * calls. Typed fields go through typedText(), which splits them into lines and has isolatedLine()
 * strip and wrap each one. Absent values become a dash or a short phrase, so a cell does not look
 * forgotten. Markup is not escaped here; that is left to the form that draws the text.
 */
#include "core/report/report_texts.h"

#include <algorithm>

#include "core/palette.h"
#include "core/readings/measurement_decoding.h"
#include "core/readings/reading_csv.h"
#include "core/report/checks.h"
#include "modbus/error_text.h"

namespace nivo::report {
namespace {

constexpr int kMsDecimals = 2;
constexpr const char* kNotGiven = "\u2013";  // an empty field
// Where the parts stand in isoTimeText()'s "yyyy-MM-ddTHH:mm:ss.zzz+hh:mm".
constexpr size_t kDateAt = 0;
constexpr size_t kDateLength = 10;
constexpr size_t kTimeAt = 11;
constexpr size_t kTimeLength = 8;
// The milliseconds, ".250" at 19 to 22, lie between the time and the offset and are left out.
// These positions hold only while isoTimeText() keeps its layout: substr() throws if a start lies
// past the end of the string.
constexpr size_t kOffsetAt = 23;

std::string orDash(const std::string& text) {
    return text.empty() ? kNotGiven : text;
}

std::string secondsText(double s) {
    return modbus::secondsText(modbus::Seconds(s));
}

// Only 1 takes the singular: "1 retry", but "0 retries" and "3 retries".
std::string plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The explicit direction controls, U+202A–U+202E and U+2066–U+2069: in UTF-8 E2 80 AA–AE and
// E2 81 A6–A9.
bool isDirectionControl(std::string_view s, size_t at) {
    constexpr unsigned char kLead = 0xE2;
    // All three bytes must lie inside the text, so a sequence cut off at the end is not matched
    // and is copied as it is. The cast matters because char may be signed, and 0xE2 would then
    // compare as a negative number.
    if (at + 2 >= s.size() || static_cast<unsigned char>(s[at]) != kLead) return false;
    const auto second = static_cast<unsigned char>(s[at + 1]);
    const auto third = static_cast<unsigned char>(s[at + 2]);
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// Controls are removed before wrapping because a typed U+2069 would close the isolate early and
// let the rest of the line act on the text around it.
std::string isolatedLine(std::string_view line) {
    std::string out(kIsolateStart);
    constexpr size_t kControlBytes = 3;
    for (size_t i = 0; i < line.size(); ++i) {
        if (isDirectionControl(line, i)) {
            // Skips two bytes here and the third by the loop's own ++i. In 41 E2 80 AE 42 the
            // match is at 1, i becomes 3 and then 4, and the output holds 41 42.
            i += kControlBytes - 1;
            continue;
        }
        out += line[i];
    }
    return out + std::string(kIsolateEnd);
}

}  // namespace

// Works line by line because a line feed ends a paragraph in the bidirectional algorithm, and with
// it any open isolate. "a\nb" becomes two isolates with the line feed between them. An empty text
// still gives one empty isolate, which is not an empty string, so callers test for emptiness
// before calling.
std::string typedText(std::string_view typed) {
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t end = typed.find('\n', from);
        // On the last line there is no line feed, and npos as the length takes everything that is
        // left.
        out += isolatedLine(typed.substr(from, end == std::string_view::npos ? end : end - from));
        if (end == std::string_view::npos) return out;
        out += '\n';
        from = end + 1;
    }
}

std::string notesText(const Report& r) {
    return r.fields.notes.empty() ? std::string(kNotGiven) : typedText(r.fields.notes);
}

std::string signatureText(const Report& r) {
    std::string out(kSignatureLabel);
    if (!r.fields.technician.empty()) out += " (" + typedText(r.fields.technician) + ")";
    return out;
}

std::string titleText(const Report& r) {
    std::string out(kReportTitle);
    // An empty part is skipped together with its dash, so a report with only a station reads
    // "Commissioning report – S-7".
    for (const std::string& part : {r.fields.site, r.fields.station}) {
        if (!part.empty()) out += " \u2013 " + typedText(part);
    }
    return out;
}

VerdictColors verdictColors(Verdict v) {
    switch (v) {
        case Verdict::Warn:
            return {palette::kWarnAmber, palette::kDarkText};
        case Verdict::Fail:
            return {palette::kStopRed, palette::kLightText};
        // Pass leaves the switch for the return below, which also gives a value outside the enum a
        // colour and keeps the function from ending without a return.
        case Verdict::Pass:
            break;
    }
    return {palette::kGoGreen, palette::kLightText};
}

std::string dateTimeText(const QDateTime& time) {
    // Must come before the cutting below, which relies on a full ISO text.
    if (!time.isValid()) return kNotGiven;
    // From the one ISO form with its offset: "2026-12-15T14:03:07.250+01:00".
    const std::string iso = isoTimeText(time);
    return iso.substr(kDateAt, kDateLength) + " " + iso.substr(kTimeAt, kTimeLength) + " " +
           iso.substr(kOffsetAt);
}

// Only the TCP wording names the retries; the slave ID is added after the switch, so it stands in
// all three, as a dash when empty.
std::string connectionText(const ConnectionSummary& c) {
    std::string where;
    switch (c.transport) {
        case ConnectionSummary::Transport::Tcp:
            where = "Modbus TCP " + c.host + ":" + std::to_string(c.port) + ", time-out " +
                    secondsText(c.timeoutS) + ", " + plural(c.retries, "retry", "retries");
            break;
        case ConnectionSummary::Transport::Rtu:
            where = "Modbus RTU " + c.device + ", " + std::to_string(c.baud) + " baud, " + c.frame +
                    ", time-out " + secondsText(c.timeoutS);
            break;
        case ConnectionSummary::Transport::Unknown:
            where = "unknown connection";
            break;
    }
    return where + ", slave ID " + orDash(c.slaveId);
}

// The label and text pairs are in display order. Only the three typed fields are isolated, and
// they show a dash when empty.
std::vector<Fact> headerFacts(const Report& r) {
    const auto typed = [](const std::string& text) {
        return text.empty() ? std::string(kNotGiven) : typedText(text);
    };
    return {
        {"Site", typed(r.fields.site)},
        {"Station", typed(r.fields.station)},
        {"Technician", typed(r.fields.technician)},
        {"Date", dateTimeText(r.createdAt)},
        {"Connection", connectionText(r.connection)},
        {"Firmware",
         r.firmware.text + (r.firmware.error.empty() ? "" : " (" + r.firmware.error + ")")},
        {"Run", plural(r.readsPlanned, "measurement read", "measurement reads") + ", one every " +
                    secondsText(r.intervalS)},
        {"Program", "NIVO Configurator " + r.programVersion},
    };
}

TextTable checksTable(const Report& r) {
    // The shares match the header column by column and add up to 1; a new column needs its own
    // share taken from the others.
    TextTable t{{"Check", "Result", "Figure", "Threshold"}, {}, {0.3, 0.08, 0.37, 0.25}};
    for (const CheckResult& c : r.checks)
        t.rows.push_back({c.title, std::string(verdictLabel(c.verdict)), c.figure, c.threshold});
    return t;
}

TextTable valuesTable(const Report& r) {
    TextTable t{
        {"Value", "Unit", "Min", "Mean", "Max", "Last"}, {}, {0.3, 0.1, 0.15, 0.15, 0.15, 0.15}};
    // The figures arrive already formatted in the summary, so rounding is not decided here.
    for (const ValueSummary& s : r.values) {
        const MeasurementValue& v = measurementValue(s.value);
        t.rows.push_back({std::string(v.caption), std::string(v.unit), s.minText, s.meanText,
                          s.maxText, s.lastText});
    }
    return t;
}

TextTable communicationTable(const Report& r) {
    const CommunicationFigures& c = r.communication;
    std::string faults;
    // Joins the kinds with a comma before each but the first, in the form "label × 2, label × 1";
    // with no faults the cell reads "none".
    for (const FaultCount& f : c.faults)
        faults += (faults.empty() ? "" : ", ") + f.label + " \u00D7 " + std::to_string(f.tries);
    std::string roundTrip = "\u2013";
    // Without a round trip the dash stays, since a median of 0.00 ms would read as a measurement.
    if (c.roundTrips > 0) {
        roundTrip = "median " + fixedText(c.roundTripMedianMs, kMsDecimals) + " ms, max " +
                    fixedText(c.roundTripMaxMs, kMsDecimals) + " ms";
    }
    return {{"Requests", "Answered", "Failed", "Retries", "Failed tries by kind", "Round trip"},
            {{std::to_string(c.requests), std::to_string(c.answered), std::to_string(c.failed),
              std::to_string(c.retries), faults.empty() ? "none" : faults, roundTrip}},
            {0.1, 0.1, 0.08, 0.08, 0.37, 0.27}};
}

TextTable commandsTable(const Report& r) {
    TextTable t{
        {"Time", "Command", "Request", "Tries", "Outcome"}, {}, {0.25, 0.15, 0.37, 0.06, 0.17}};
    for (const CommandEntry& c : r.commands) {
        // A command that sent no write still gets a row, with 0 tries and its own outcome, so it
        // does not vanish from the report.
        if (c.writes.empty()) {
            t.rows.push_back({dateTimeText(c.time), c.command, kNotGiven, "0", c.outcome});
            continue;
        }
        // One row per write, each with its own tries: a manual normalization's two writes
        // answered at once read "1" and "1", not "2", which a reader takes for a retry.
        for (size_t i = 0; i < c.writes.size(); ++i) {
            const CommandWriteEntry& w = c.writes[i];
            // The time is the write's own, not the command's. The empty name from the second row
            // on shows that the row belongs to the command above.
            t.rows.push_back({dateTimeText(w.time), i == 0 ? c.command : std::string(),
                              orDash(w.request), std::to_string(w.tries), w.outcome});
        }
    }
    return t;
}

std::string commandsNote(const Report& r) {
    if (r.commandsDropped == 0) return {};
    return plural(static_cast<int>(r.commandsDropped), "older command run is",
                  "older command runs are") +
           " no longer held and not listed.";
}

// The overall verdict is taken from the report as it stands, while the failures and warnings are
// counted afresh from its checks; the verdict is not worked out from these counts.
std::string verdictText(const Report& r) {
    const auto count = [&r](Verdict v) {
        return static_cast<int>(
            std::count_if(r.checks.begin(), r.checks.end(),
                          [v](const CheckResult& c) { return c.verdict == v; }));
    };
    return "Overall: " + std::string(verdictLabel(r.verdict)) + " (" +
           plural(count(Verdict::Fail), "failure", "failures") + ", " +
           plural(count(Verdict::Warn), "warning", "warnings") + ")";
}

}  // namespace nivo::report
