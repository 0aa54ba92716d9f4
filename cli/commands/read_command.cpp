#include "cli/commands/read_command.h"

#include <QDateTime>
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/fleet.h"
#include "cli/commands/reading_format.h"
#include "cli/commands/station_link.h"
#include "cli/interrupt.h"
#include "cli/open_files.h"
#include "cli/output.h"
#include "core/clock.h"

namespace nivo::cli {
namespace {

enum class Query { Measurement, Firmware };

// Where a read that gave nothing is told: a fleet's station gets its line among the data, so
// every station has one; a single station's failure is a message. After a stop the read under
// way was cut off on purpose: it failed for nobody, and is not told.
void reportFailure(const Invocation& inv, Output& out, const Interrupt& interrupt,
                   const HostTag& host, ExitStatus status, const std::string& message) {
    if (interrupt.interrupted()) return;
    if (!host) {
        out.message(message);
        return;
    }
    switch (inv.format) {
        case OutputFormat::Json:
            out.data(failureJson(host, code(status), message));
            return;
        case OutputFormat::Csv:
            out.data(failureCsv(*host, message));
            return;
        case OutputFormat::Table:
            out.data(failureTableLine(*host, message));
            return;
    }
}

// A read's local time and its offset are worked out by the C library's time-zone code, whose
// shared state (the zone it last loaded) is rewritten on every call: a fleet's threads take it
// one at a time.
std::mutex localTimeMutex;

ExitStatus readMeasurement(DeviceReader& reader, const Invocation& inv, Output& out,
                           const Interrupt& interrupt, const HostTag& host) {
    const MeasurementResult read = readMeasurementRecord(reader);
    if (!read.record) {
        reportFailure(inv, out, interrupt, host, read.status, read.failure);
        return read.status;
    }
    std::string text;
    {
        const std::lock_guard lock(localTimeMutex);  // the time's offset
        switch (inv.format) {
            case OutputFormat::Json:
                text = readingJson(host, *read.record);
                break;
            case OutputFormat::Csv:
                text = readingCsv(host, *read.record);
                break;
            case OutputFormat::Table:
                text = host ? readingTableLine(*host, *read.record) : readingTable(*read.record);
                break;
        }
    }
    out.data(text);
    return read.status;
}

ExitStatus readFirmware(DeviceReader& reader, Log& log, const Invocation& inv, Output& out,
                        const Interrupt& interrupt, const HostTag& host) {
    log.write(QStringLiteral("Retrieving current FW version..."));
    const ReadOutcome read = reader.readRegisters(ReadType::GetFwVersion);
    ExitStatus status = readStatus(read);
    // An acknowledged read without a word can't come from the client; it fails all the same.
    if (status == ExitStatus::Success && read.response->registers.empty()) {
        status = ExitStatus::Failed;
    }
    if (status != ExitStatus::Success) {
        reportFailure(inv, out, interrupt, host, status,
                      kOldFirmwareText.toStdString() + " (" + failureText(read) + ")");
        return status;
    }
    const int version = read.response->registers.front();
    if (inv.format == OutputFormat::Json) {
        out.data(firmwareJson(host, version));
    } else {
        out.data((host ? *host + "  " : std::string()) +
                 firmwareVersionText(version).toStdString() + "\n");
    }
    return status;
}

ExitStatus queryOnce(Query query, DeviceReader& reader, Log& log, const Invocation& inv,
                     Output& out, const Interrupt& interrupt, const HostTag& host) {
    return query == Query::Measurement ? readMeasurement(reader, inv, out, interrupt, host)
                                       : readFirmware(reader, log, inv, out, interrupt, host);
}

// One station: one query, or with --every reads no closer than the interval from start to start,
// as continuous reading does, until --count reads or Ctrl+C.
ExitStatus runSingle(Query query, const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const Target target = targetsOf(inv).front();
    // A read changes nothing at the station: a stop may cut it off at once.
    auto linked = connectLink(target, inv, interrupt.wake());
    if (const auto* why = std::get_if<std::string>(&linked)) {
        out.message(*why);
        return ExitStatus::NoAnswer;
    }
    auto log = std::make_shared<MessageLog>(out, inv.verbose);
    DeviceReader reader(std::get<std::shared_ptr<DeviceLink>>(linked), log);
    if (query == Query::Firmware) {
        const ExitStatus status = queryOnce(query, reader, *log, inv, out, interrupt, std::nullopt);
        return interrupt.interrupted() ? ExitStatus::Interrupted : status;
    }

    if (inv.format == OutputFormat::Csv) out.data(csvHeader(false));
    const SteadyClock clock;
    const std::shared_ptr<CancelSignal> cancel = interrupt.cancel();
    const long long reads = inv.count.value_or(inv.every ? 0 : 1);  // 0: until Ctrl+C
    ExitStatus status = ExitStatus::Success;
    Seconds lastStart = clock.now();
    for (long long i = 0; reads == 0 || i < reads; ++i) {
        if (i > 0 && inv.every) {
            const Seconds wait = lastStart + *inv.every - clock.now();
            if (wait > Seconds::zero() && cancel->waitFor(wait)) break;
        }
        if (cancel->isSet()) break;
        lastStart = clock.now();
        status = worse(status, readMeasurement(reader, inv, out, interrupt, std::nullopt));
        // Nowhere to write: reading on would only load the station.
        if (out.lost()) break;
    }
    return interrupt.interrupted() ? ExitStatus::Interrupted : status;
}

ExitStatus runFleet(Query query, const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const std::vector<Target> targets = targetsOf(inv);
    if (const auto twice = duplicateStation(targets)) {
        out.message("station " + *twice + " is listed twice");
        return ExitStatus::Usage;
    }
    const std::vector<Bus> buses = busesOf(targets);
    // Each written by the one thread that reads its station, read after the pool has ended.
    std::vector<ExitStatus> statuses(targets.size(), ExitStatus::Success);
    if (query == Query::Measurement && inv.format == OutputFormat::Csv) out.data(csvHeader(true));
    // One connection a bus: as many at once as the jobs, and the open-file limit, allow.
    const int wanted = static_cast<int>(std::min<size_t>(buses.size(), inv.jobs));
    const JobBound bound = boundJobsByOpenFiles(wanted);
    if (bound.note) out.message(*bound.note);
    runBounded(buses.size(), bound.jobs, *interrupt.cancel(), [&](size_t b) {
        const std::shared_ptr<modbus::ModbusClient> client =
            linkClient(targets[buses[b][0]], inv, interrupt.wake());
        const bool open = client->open();
        for (const size_t i : buses[b]) {
            // After Ctrl+C, or with nowhere to write, the stations left are read for nobody.
            if (interrupt.interrupted() || out.lost()) return;
            const HostTag host = targets[i].label();
            if (!open) {
                statuses[i] = ExitStatus::NoAnswer;
                reportFailure(inv, out, interrupt, host, statuses[i],
                              openFailedText(targets[i], *client));
                continue;
            }
            auto log = std::make_shared<MessageLog>(out, inv.verbose, *host + ": ");
            DeviceReader reader(linkOver(client, targets[i], inv), log);
            statuses[i] = queryOnce(query, reader, *log, inv, out, interrupt, host);
        }
    });
    if (interrupt.interrupted()) return ExitStatus::Interrupted;
    ExitStatus status = ExitStatus::Success;
    const auto failed = std::count_if(statuses.begin(), statuses.end(),
                                      [](ExitStatus s) { return s != ExitStatus::Success; });
    for (ExitStatus s : statuses)
        status = worse(status, s);
    if (failed > 0) {
        out.message(std::to_string(failed) + " of " + std::to_string(targets.size()) +
                    " stations failed");
    }
    return status;
}

}  // namespace

std::string failureText(const ReadOutcome& read) {
    if (read.raised) return modbus::errorText(*read.raised);
    if (read.exceptionCode) {
        return "the station answered with exception " +
               std::to_string(modbus::codeNumber(*read.exceptionCode));
    }
    return "the station's answer held no value";
}

MeasurementResult readMeasurementRecord(DeviceReader& reader) {
    const ReadOutcome read = reader.readRegisters(ReadType::UpdateValues);
    MeasurementResult result{readStatus(read), std::nullopt, {}};
    if (result.status == ExitStatus::Success) {
        const std::lock_guard lock(localTimeMutex);  // the local time now
        result.record =
            readingRecordOf(QDateTime::currentDateTime(), reader.tries(), read.response->registers);
        // No client hands over a short block; never show one.
        if (!result.record) result.status = ExitStatus::Failed;
    }
    if (!result.record) result.failure = failureText(read);
    return result;
}

ExitStatus runRead(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    return inv.fleet() ? runFleet(Query::Measurement, inv, out, interrupt)
                       : runSingle(Query::Measurement, inv, out, interrupt);
}

ExitStatus runFirmware(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    return inv.fleet() ? runFleet(Query::Firmware, inv, out, interrupt)
                       : runSingle(Query::Firmware, inv, out, interrupt);
}

}  // namespace nivo::cli
