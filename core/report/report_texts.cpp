#include "core/report/report_texts.h"

#include <algorithm>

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
constexpr size_t kOffsetAt = 23;

std::string orDash(const std::string& text) {
    return text.empty() ? kNotGiven : text;
}

std::string secondsText(double s) {
    return modbus::secondsText(modbus::Seconds(s));
}

std::string plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

VerdictColors verdictColors(Verdict v) {
    switch (v) {
        case Verdict::Warn:
            return {"#f9a825", "#212121"};  // amber, dark text
        case Verdict::Fail:
            return {"#c62828", "#ffffff"};
        case Verdict::Pass:
            break;
    }
    return {"#2e7d32", "#ffffff"};
}

std::string dateTimeText(const QDateTime& time) {
    if (!time.isValid()) return kNotGiven;
    // From the one ISO form with its offset: "2026-12-15T14:03:07.250+01:00".
    const std::string iso = isoTimeText(time);
    return iso.substr(kDateAt, kDateLength) + " " + iso.substr(kTimeAt, kTimeLength) + " " +
           iso.substr(kOffsetAt);
}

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

std::vector<Fact> headerFacts(const Report& r) {
    return {
        {"Site", orDash(r.fields.site)},
        {"Station", orDash(r.fields.station)},
        {"Technician", orDash(r.fields.technician)},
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
    TextTable t{{"Check", "Result", "Figure", "Threshold"}, {}};
    for (const CheckResult& c : r.checks)
        t.rows.push_back({c.title, std::string(verdictLabel(c.verdict)), c.figure, c.threshold});
    return t;
}

TextTable valuesTable(const Report& r) {
    TextTable t{{"Value", "Unit", "Min", "Mean", "Max", "Last"}, {}};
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
    for (const FaultCount& f : c.faults)
        faults += (faults.empty() ? "" : ", ") + f.label + " \u00D7 " + std::to_string(f.tries);
    std::string roundTrip = "\u2013";
    if (c.roundTrips > 0) {
        roundTrip = "median " + fixedText(c.roundTripMedianMs, kMsDecimals) + " ms, max " +
                    fixedText(c.roundTripMaxMs, kMsDecimals) + " ms";
    }
    return {{"Requests", "Answered", "Failed", "Retries", "Failed tries by kind", "Round trip"},
            {{std::to_string(c.requests), std::to_string(c.answered), std::to_string(c.failed),
              std::to_string(c.retries), faults.empty() ? "none" : faults, roundTrip}}};
}

TextTable commandsTable(const Report& r) {
    TextTable t{{"Time", "Command", "Request", "Tries", "Outcome"}, {}};
    for (const CommandEntry& c : r.commands) {
        t.rows.push_back({dateTimeText(c.time), c.command, orDash(c.request),
                          std::to_string(c.tries), c.outcome});
    }
    return t;
}

std::string commandsNote(const Report& r) {
    if (r.commandsDropped == 0) return {};
    return plural(static_cast<int>(r.commandsDropped), "older command run is",
                  "older command runs are") +
           " no longer held and not listed.";
}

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
