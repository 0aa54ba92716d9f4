/*
 * Turns a report into one indented JSON document. reportJson() builds the root object in a single
 * expression and hands each section to a small converter, while lists go through arrayOf(), which
 * runs one converter per element and keeps their order. The converters work on their arguments
 * alone and share no state. Summary figures that rest on no samples, and times that are not valid,
 * are written as null, which keeps them apart from a measured zero.
 */
#include "core/report/report_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/readings/measurement_decoding.h"
#include "core/readings/reading_csv.h"
#include "core/report/checks.h"
#include "core/report/report_texts.h"

namespace nivo::report {
namespace {

constexpr double kMsPerSecond = 1000;  // a read's time from the run's start, to the millisecond

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The length is passed along because a string_view need not end in a null byte.
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// An invalid time becomes null, so the key stays in its object and a reader need not test for its
// absence.
QJsonValue timeValue(const QDateTime& t) {
    return t.isValid() ? QJsonValue(text(isoTimeText(t))) : QJsonValue();
}

// The four members set first are there for every transport; the switch adds those that only one
// kind of link has. A reader should look at "transport" before asking for "host" or "device".
QJsonObject connectionJson(const ConnectionSummary& c) {
    QJsonObject o{{"slave_id", text(c.slaveId)},
                  {"timeout_s", c.timeoutS},
                  {"retries", c.retries},
                  {"text", text(connectionText(c))}};
    switch (c.transport) {
        case ConnectionSummary::Transport::Tcp:
            o.insert("transport", "tcp");
            o.insert("host", text(c.host));
            o.insert("port", c.port);
            break;
        case ConnectionSummary::Transport::Rtu:
            o.insert("transport", "rtu");
            o.insert("device", text(c.device));
            o.insert("baud", c.baud);
            o.insert("frame", text(c.frame));
            break;
        // The key is written as null here, so "transport" is present in all three cases.
        case ConnectionSummary::Transport::Unknown:
            o.insert("transport", QJsonValue());
            break;
    }
    return o;
}

// Version and error are each null when there is none, independently of the other; "text" is always
// a string.
QJsonObject firmwareJson(const FirmwareResult& fw) {
    return {{"version", fw.version ? QJsonValue(*fw.version) : QJsonValue()},
            {"text", text(fw.text)},
            {"error", fw.error.empty() ? QJsonValue() : QJsonValue(text(fw.error))}};
}

QJsonObject readJson(const ReadSample& s) {
    // Rounded by way of whole milliseconds: 1.23456 s becomes 1234.56, then 1235, and is written
    // as 1.235.
    QJsonObject o{{"elapsed_s", std::round(s.elapsedS * kMsPerSecond) / kMsPerSecond},
                  {"time", timeValue(s.time)},
                  {"try", static_cast<qint64>(s.tryNumber)},
                  {"ok", s.ok}};
    // A failed read ends here with its error and has neither "values" nor "registers", so "ok"
    // tells a reader which members to expect.
    if (!s.ok) {
        o.insert("error", text(s.error));
        return o;
    }
    QJsonObject values;
    // Each value is decoded from the read's words starting at its own register, and keyed by its
    // column name.
    for (const MeasurementValue& v : kMeasurementValues)
        values.insert(text(v.column), valueOf(v, s.words[v.reg]));
    QJsonArray registers;
    // The raw words go out beside the decoded values, in register order, so the decoding can be
    // checked from the JSON alone.
    for (uint16_t w : s.words)
        registers.append(w);
    o.insert("values", values);
    o.insert("registers", registers);
    return o;
}

// "key" is the same column name that readJson() uses inside "values", which lets a reader match a
// summary to the single reads. Change the two together.
QJsonObject valueJson(const ValueSummary& s) {
    const MeasurementValue& v = measurementValue(s.value);
    // With a count of 0 the minimum, mean and maximum are null, whatever the doubles hold.
    const auto number = [&s](double x) { return s.count > 0 ? QJsonValue(x) : QJsonValue(); };
    return {{"key", text(v.column)}, {"caption", text(v.caption)},   {"unit", text(v.unit)},
            {"count", s.count},      {"min", number(s.min)},         {"mean", number(s.mean)},
            {"max", number(s.max)},  {"last_text", text(s.lastText)}};
}

QJsonObject communicationJson(const CommunicationFigures& c) {
    QJsonObject faults;
    // The kinds become member names, so two entries with the same key would leave only the later
    // one's tries.
    for (const FaultCount& f : c.faults)
        faults.insert(text(f.key), f.tries);
    // The same rule as in valueJson(): without a single round trip the median and maximum are
    // null, not 0 ms.
    const auto ms = [&c](double x) { return c.roundTrips > 0 ? QJsonValue(x) : QJsonValue(); };
    return {{"requests", c.requests},
            {"answered", c.answered},
            {"failed", c.failed},
            {"tries", c.tries},
            {"retries", c.retries},
            {"failed_tries_by_kind", faults},
            {"round_trips", c.roundTrips},
            {"round_trip_median_ms", ms(c.roundTripMedianMs)},
            {"round_trip_max_ms", ms(c.roundTripMaxMs)}};
}

QJsonObject commandWriteJson(const CommandWriteEntry& w) {
    return {{"time", timeValue(w.time)},
            {"request", text(w.request)},
            {"tries", w.tries},
            {"acknowledged", w.acknowledged},
            {"outcome", text(w.outcome)}};
}

// The command's own tries and outcome stand beside those of its writes; "writes" is an empty array
// when there were none.
QJsonObject commandJson(const CommandEntry& c) {
    QJsonArray writes;
    for (const CommandWriteEntry& w : c.writes)
        writes.append(commandWriteJson(w));
    return {{"command", text(c.command)},
            {"time", timeValue(c.time)},
            {"request", text(c.request)},
            {"tries", c.tries},
            {"acknowledged", c.acknowledged},
            {"outcome", text(c.outcome)},
            {"writes", writes}};
}

// The verdict is written as verdictKey(), whereas the printed tables show verdictLabel().
QJsonObject checkJson(const CheckResult& c) {
    return {{"key", text(c.key)},
            {"title", text(c.title)},
            {"verdict", text(verdictKey(c.verdict))},
            {"figure", text(c.figure)},
            {"threshold", text(c.threshold)}};
}

// Takes the converter as a parameter so that reads, values, commands and checks share one loop; an
// empty vector gives an empty array, not null.
template <typename T, typename F>
QJsonArray arrayOf(const std::vector<T>& items, F toJson) {
    QJsonArray a;
    for (const T& item : items)
        a.append(toJson(item));
    return a;
}

}  // namespace

QByteArray reportJson(const Report& r) {
    // QJsonObject keeps its members sorted by key, so the order written here is for the maintainer
    // and does not show in the output.
    const QJsonObject root{
        {"schema", r.schema},
        {"program",
         QJsonObject{{"name", "NIVO Configurator"}, {"version", text(r.programVersion)}}},
        {"created", timeValue(r.createdAt)},
        {"site", text(r.fields.site)},
        {"station", text(r.fields.station)},
        {"technician", text(r.fields.technician)},
        {"notes", text(r.fields.notes)},
        {"connection", connectionJson(r.connection)},
        {"firmware", firmwareJson(r.firmware)},
        {"run", QJsonObject{{"reads_planned", r.readsPlanned}, {"interval_s", r.intervalS}}},
        {"reads", arrayOf(r.reads, readJson)},
        {"values", arrayOf(r.values, valueJson)},
        {"communication", communicationJson(r.communication)},
        {"commands", arrayOf(r.commands, commandJson)},
        {"commands_dropped", static_cast<qint64>(r.commandsDropped)},
        {"checks", arrayOf(r.checks, checkJson)},
        {"verdict", text(verdictKey(r.verdict))},
        {"note", text(kIndicativeNote)},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace nivo::report
