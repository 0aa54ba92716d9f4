#pragma once
// The report's sections as texts and tables, for every printable form (the HTML page here, the
// PDF and the screen in the report window): one wording, whichever form shows it. User text is
// passed through as typed; each form escapes it for itself.
// Pure.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/report/report_data.h"

namespace nivo::report {

inline constexpr std::string_view kReportTitle = "Commissioning report";
inline constexpr std::string_view kSignatureLabel = "Technician's signature";
inline constexpr std::string_view kNoCommandsText = "No station command was sent.";

using Fact = std::pair<std::string, std::string>;  // label, text

// A verdict's colours wherever it is drawn, as "#rrggbb".
struct VerdictColors {
    std::string_view fill;
    std::string_view text;
};
[[nodiscard]] VerdictColors verdictColors(Verdict v);

struct TextTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // Each column's share of the page's width, in the PDF and the printed page alike: fixed, so
    // a long word wraps in its cell instead of widening its column past the page.
    std::vector<double> shares;
};

// The header facts' label column, as a share of the page's width.
inline constexpr double kFactLabelShare = 0.22;

// A text the technician typed, as every printed and shown form gives it: each of its lines set
// apart in an isolate of its own direction (FSI … PDI), and the controls that force a direction
// (embeddings, overrides, isolates: U+202A–U+202E, U+2066–U+2069) taken out. So no typed text
// can reorder what stands around it, and none shows its letters in an order other than typed
// ("A. Example \u202eDELIAF\u202c" is "A. Example DELIAF", never "… FAILED"). Right-to-left
// writing reads as it should: its order comes from its letters. The JSON keeps the text as typed.
[[nodiscard]] std::string typedText(std::string_view typed);
// The two ends of an isolate in UTF-8: U+2068 FIRST STRONG ISOLATE, U+2069 POP DIRECTIONAL
// ISOLATE.
inline constexpr std::string_view kIsolateStart = "\u2068";
inline constexpr std::string_view kIsolateEnd = "\u2069";
// The notes as shown (typedText()), "–" when there are none.
[[nodiscard]] std::string notesText(const Report& r);
// "Technician's signature (A. Example)", the name as typedText() gives it.
[[nodiscard]] std::string signatureText(const Report& r);
// "Commissioning report – North field – S-7": the site and station as typed, where given.
[[nodiscard]] std::string titleText(const Report& r);

// "2026-12-15 14:03:07 +01:00".
[[nodiscard]] std::string dateTimeText(const QDateTime& time);
// "Modbus TCP 127.0.0.1:1502, time-out 3 s, 3 retries, slave ID 42".
[[nodiscard]] std::string connectionText(const ConnectionSummary& c);

// What identifies the report: site, station, technician, date, connection, firmware, the run's
// plan and the program.
[[nodiscard]] std::vector<Fact> headerFacts(const Report& r);
// Check | Result | Figure | Threshold; the verdict of row i is r.checks[i].verdict.
[[nodiscard]] TextTable checksTable(const Report& r);
// Value | Unit | Min | Mean | Max | Last.
[[nodiscard]] TextTable valuesTable(const Report& r);
// Requests | Answered | Failed | Retries | Failed tries by kind | Round trip: one row.
[[nodiscard]] TextTable communicationTable(const Report& r);
// Time | Command | Request | Tries | Outcome: a row per write (the command named on its first);
// no rows when none was sent.
[[nodiscard]] TextTable commandsTable(const Report& r);
// Said under the commands when the history lost older ones; "" otherwise.
[[nodiscard]] std::string commandsNote(const Report& r);
// "Overall: PASS", with the count of warnings and failures.
[[nodiscard]] std::string verdictText(const Report& r);

}  // namespace nivo::report
