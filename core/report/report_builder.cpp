/*
 * Assembles a report from a finished run and its context. buildReport() first fills in the plain
 * facts, then the figures derived from the reads and the traffic, and last the checks and the
 * verdict, which judge what is already in the report. Connection settings and command runs are
 * turned into display entries by their own functions, which can also be called alone.
 */
#include "core/report/report_builder.h"

#include "core/report/checks.h"
#include "core/report/communication_figures.h"
#include "core/report/value_summary.h"
#include "station/register_map.h"

namespace nivo::report {
namespace {

constexpr int64_t kUsPerMs = 1000;

std::string frameOf(const modbus::SerialSettings& s) {
    // The parity's value is itself the character to show, so 8 data bits, 'E' and 1 stop bit give
    // "8-E-1".
    return std::to_string(s.dataBits) + "-" + static_cast<char>(s.parity) + "-" +
           std::to_string(s.stopBits);
}

std::string writeOutcome(bool acknowledged, const std::string& lastOutcome) {
    if (acknowledged) return "acknowledged";
    return lastOutcome.empty() ? std::string("not acknowledged")
                               : "not acknowledged: " + lastOutcome;
}

std::string commandOutcome(const CommandRunRecord& run) {
    // Without an acknowledgement a result code is ignored, even if the run holds one.
    if (!run.acknowledged) return writeOutcome(false, run.lastOutcome);
    if (run.autoNormResult) {
        const station::AutoNormOutcome outcome = station::autoNormOutcome(*run.autoNormResult);
        return "acknowledged, result " + std::to_string(*run.autoNormResult) + ": " +
               std::string(outcome.title);
    }
    // Only auto-normalization is expected to return a result, so only there is its absence
    // mentioned.
    if (run.command == station::kCmdAutoNormalization) return "acknowledged, no result read";
    return "acknowledged";
}

QDateTime timeOf(int64_t wallUs) {
    // Whole milliseconds only: 1,999 µs becomes 1 ms. The time is in the local zone.
    return QDateTime::fromMSecsSinceEpoch(wallUs / kUsPerMs);
}

}  // namespace

ConnectionSummary connectionSummary(const ClientSettings& settings, const std::string& slaveId) {
    ConnectionSummary c;
    c.slaveId = slaveId;
    // Settings of neither kind leave the transport Unknown and the other fields at their defaults,
    // with only the slave ID set.
    if (const auto* tcp = std::get_if<modbus::TcpSettings>(&settings)) {
        c.transport = ConnectionSummary::Transport::Tcp;
        c.host = tcp->host;
        c.port = tcp->port;
        c.timeoutS = tcp->timeout.count();
        c.retries = tcp->retries;
    } else if (const auto* serial = std::get_if<modbus::SerialSettings>(&settings)) {
        c.transport = ConnectionSummary::Transport::Rtu;
        c.device = serial->port;
        c.baud = serial->baud;
        c.frame = frameOf(*serial);
        c.timeoutS = serial->responseTimeout.count();
        c.retries = serial->retries;
    }
    return c;
}

CommandEntry commandEntry(const CommandRunRecord& run) {
    // The values follow the member order of CommandEntry. The two empty ones, request and writes,
    // are filled in below; a run with no recorded writes keeps both empty.
    CommandEntry c{run.command,      timeOf(run.startWallUs), {}, run.writeTries,
                   run.acknowledged, commandOutcome(run),     {}};
    for (const CommandWrite& w : run.writes) {
        c.writes.push_back({timeOf(w.startWallUs), w.request, w.tries, w.acknowledged,
                            writeOutcome(w.acknowledged, w.lastOutcome)});
    }
    // The command's own outcome (an auto-normalization's result) is its last write's.
    if (!c.writes.empty()) {
        c.request = c.writes.back().request;
        c.writes.back().outcome = c.outcome;
    }
    return c;
}

Report buildReport(const RunRecord& run, ReportContext context) {
    Report r;
    // The context was taken by value, so its strings and fields can be moved out; nothing below
    // may read the moved ones from it again.
    r.programVersion = std::move(context.programVersion);
    r.createdAt = run.startedAt;
    r.fields = std::move(context.fields);
    r.connection = connectionSummary(context.connection, context.slaveId);
    r.firmware = run.firmware;
    r.readsPlanned = run.plan.reads;
    r.intervalS = run.plan.interval.count();
    r.reads = run.reads;
    // Summarizes the report's own copy of the reads, so that copy has to be made first.
    r.values = summarizeValues(r.reads);
    r.communication = communicationFigures(run.traffic);
    for (const CommandRunRecord& c : context.commands)
        r.commands.push_back(commandEntry(c));
    r.commandsDropped = context.commandsDropped;
    // The checks read the report itself, so everything they judge must be set above this line; the
    // verdict in turn needs the checks.
    r.checks = evaluateChecks(r);
    r.verdict = worstVerdict(r.checks);
    return r;
}

}  // namespace nivo::report
