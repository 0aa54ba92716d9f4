#pragma once
// The report's sections as texts and tables, for every printable form (the HTML page here, the
// PDF and the screen in the report window): one wording, whichever form shows it. User text is
// passed through as typed; each form escapes it for itself.
// Pure.
#include <string>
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
};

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
// Time | Command | Request | Tries | Outcome; no rows when none was sent.
[[nodiscard]] TextTable commandsTable(const Report& r);
// Said under the commands when the history lost older ones; "" otherwise.
[[nodiscard]] std::string commandsNote(const Report& r);
// "Overall: PASS", with the count of warnings and failures.
[[nodiscard]] std::string verdictText(const Report& r);

}  // namespace nivo::report
