#include "cli/commands/read_command.h"

#include <QDateTime>
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/fleet.h"
#include "cli/commands/fleet_reader.h"
#include "cli/commands/reading_format.h"
#include "cli/commands/station_link.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/local_time.h"
#include "cli/open_files.h"
#include "cli/output.h"
#include "core/clock.h"
#include "core/link/link_texts.h"

namespace nivo::cli {
namespace {

const char* const kReadTop =
    R"(Usage: nivo-cli [CONNECTION] read [--format F] [--every S] [--count N]
       nivo-cli --tcp HOST --tcp HOST... | --hosts FILE read [--jobs N] [--format F]
       nivo-cli [CONNECTION] | --hosts FILE read --mqtt HOST[:PORT] [--every S]

Reads the measurement block (registers 0 to 10) and writes the values as the
values panel shows them. Each read's output is written and flushed as soon as
its answer is in.

)";

const char* const kReadRest =
    R"(  --every S            read again every S seconds, at most 86400 (reads start no
                       closer than S apart, as continuous reading does), until
                       Ctrl+C, SIGTERM or --count
  --count N            stop after N reads
  --hosts FILE         stations from a file, one HOST[:PORT][/UNIT] a line
                       (# comments); a file that names none is refused
  --jobs N             connections read at the same time (default 16; fewer,
                       said once, where the open-file limit leaves no room)

With several stations, each gets one line tagged with its host, failures included.
Stations on one connection or serial line are read one after another on it.

Publishing to an MQTT broker (nothing on standard output; --every and --count
then also go with several stations):
  --mqtt HOST[:PORT]   the broker (port 1883, or 8883 with TLS)
  --topic PREFIX       topics under PREFIX (default nivo): PREFIX/STATION/reading
                       (the JSON of --format json, with the host),
                       PREFIX/STATION/status (retained: online, or offline with
                       the reason and the next try) and PREFIX/gateway/ID/status
                       (retained; the will says offline). A station that does
                       not answer gets one send a try, ever less often (up to
                       every 5 minutes), and at most half the --jobs at once
  --qos 0|1            the readings' quality of service (default 1)
  --client-id ID       the gateway's name at the broker (default nivo-HOSTNAME)
  --mqtt-user U        log in as U
  --mqtt-password-file F
                       the password: the first line of F (else the environment
                       variable NIVO_MQTT_PASSWORD; never on the command line)
  --mqtt-ca FILE       TLS, checking the broker's certificate against FILE
  --mqtt-insecure      TLS without checking the broker's certificate
  --mqtt-queue N       readings kept while the broker is away (default 100000);
                       beyond it the oldest are dropped, counted on standard error
                       and on PREFIX/gateway/ID/dropped

)";

const char* const kFwTop = R"(Usage: nivo-cli [CONNECTION] fw [--format F]
       nivo-cli --tcp HOST --tcp HOST... | --hosts FILE fw [--jobs N] [--format F]

Reads the firmware version (register 51). A station with old firmware (before
37) has no such register.

)";

const char* const kFwRest =
    R"(  --hosts FILE         stations from a file, one HOST[:PORT][/UNIT] a line
                       (# comments); a file that names none is refused
  --jobs N             connections read at the same time (default 16; fewer,
                       said once, where the open-file limit leaves no room)

)";

enum class Query { Measurement, Firmware };

// How a read is written: in the chosen format, to the output, told nothing after a stop.
struct Writing {
    const ReadingFormat& format;
    Output& out;
    const Interrupt& interrupt;
};

// Where a read that gave nothing is told: a fleet's station gets its line among the data, so
// every station has one; a single station's failure is a message. After a stop the read under
// way was cut off on purpose: it failed for nobody, and is not told.
void reportFailure(const Writing& w, const HostTag& host, ExitStatus status,
                   const std::string& message) {
    if (w.interrupt.interrupted()) return;
    if (!host) {
        w.out.message(message);
        return;
    }
    w.out.data(w.format.failure(*host, code(status), message));
}

ExitStatus readMeasurement(DeviceReader& reader, const Writing& w, const HostTag& host) {
    const MeasurementResult read = readMeasurementRecord(reader);
    if (!read.record) {
        reportFailure(w, host, read.status, read.failure);
        return read.status;
    }
    std::string text;
    {
        const std::lock_guard lock(localTimeMutex());  // the time's offset
        text = w.format.reading(host, *read.record);
    }
    w.out.data(text);
    return read.status;
}

ExitStatus readFirmware(DeviceReader& reader, Log& log, const Writing& w, const HostTag& host) {
    log.write(kRetrievingFwText);
    const ReadOutcome read = reader.readRegisters(ReadType::GetFwVersion);
    ExitStatus status = readStatus(read);
    // An acknowledged read without a word can't come from the client; it fails all the same.
    if (status == ExitStatus::Success && read.response->registers.empty()) {
        status = ExitStatus::Failed;
    }
    if (status != ExitStatus::Success) {
        reportFailure(w, host, status,
                      kOldFirmwareText.toStdString() + " (" + failureText(read) + ")");
        return status;
    }
    w.out.data(w.format.firmware(host, read.response->registers.front()));
    return status;
}

ExitStatus queryOnce(Query query, DeviceReader& reader, Log& log, const Writing& w,
                     const HostTag& host) {
    return query == Query::Measurement ? readMeasurement(reader, w, host)
                                       : readFirmware(reader, log, w, host);
}

// How often a single station is read: once, or with --every until --count reads or Ctrl+C.
struct Repeat {
    std::optional<Seconds> every;
    std::optional<long long> count;
};

// One station: one query, or with --every reads no closer than the interval from start to start,
// as continuous reading does, until --count reads or Ctrl+C.
ExitStatus runSingle(Query query, const Connection& connection, const Writing& w,
                     const Repeat& repeat) {
    const Target target = targetsOf(connection).front();
    // A read changes nothing at the station: a stop may cut it off at once.
    auto linked = connectLink(target, connection.timeoutS, w.interrupt.wake());
    if (const auto* why = std::get_if<std::string>(&linked)) {
        w.out.message(*why);
        return ExitStatus::NoAnswer;
    }
    auto log = std::make_shared<MessageLog>(w.out, connection.verbose);
    DeviceReader reader(std::get<std::shared_ptr<DeviceLink>>(linked), log);
    if (query == Query::Firmware) {
        const ExitStatus status = queryOnce(query, reader, *log, w, std::nullopt);
        return w.interrupt.interrupted() ? ExitStatus::Interrupted : status;
    }

    if (w.format.header) w.out.data(w.format.header(false));
    const SteadyClock clock;
    const std::shared_ptr<CancelSignal> cancel = w.interrupt.cancel();
    const long long reads = repeat.count.value_or(repeat.every ? 0 : 1);  // 0: until Ctrl+C
    ExitStatus status = ExitStatus::Success;
    Seconds lastStart = clock.now();
    for (long long i = 0; reads == 0 || i < reads; ++i) {
        if (i > 0 && repeat.every) {
            const Seconds wait = lastStart + *repeat.every - clock.now();
            if (wait > Seconds::zero() && cancel->waitFor(wait)) break;
        }
        if (cancel->isSet()) break;
        lastStart = clock.now();
        status = worse(status, readMeasurement(reader, w, std::nullopt));
        // Nowhere to write: reading on would only load the station.
        if (w.out.lost()) break;
    }
    return w.interrupt.interrupted() ? ExitStatus::Interrupted : status;
}

// Every station once, `jobs` connections at a time, each station's line as soon as it answered.
ExitStatus runFleet(Query query, const Connection& connection, const Writing& w, int jobs) {
    const std::vector<Target> targets = targetsOf(connection);
    if (const auto twice = duplicateStation(targets)) {
        w.out.message("station " + *twice + " is listed twice");
        return ExitStatus::Usage;
    }
    FleetReader fleet({targets, connection.timeoutS, connection.verbose, w.interrupt.wake()},
                      w.out);
    // Each written by the one thread that reads its station, read after the pool has ended.
    std::vector<ExitStatus> statuses(targets.size(), ExitStatus::Success);
    if (query == Query::Measurement && w.format.header) w.out.data(w.format.header(true));
    // One connection a bus: as many at once as the jobs, and the open-file limit, allow.
    const int wanted = static_cast<int>(std::min<size_t>(fleet.buses(), jobs));
    const JobBound bound = boundJobsByOpenFiles(wanted);
    if (bound.note) w.out.message(*bound.note);
    runBounded(fleet.buses(), bound.jobs, *w.interrupt.cancel(), [&](size_t b) {
        fleet.readBus(b, {}, [&](const FleetReader::Turn& turn) {
            // After Ctrl+C, or with nowhere to write, the stations left are read for nobody.
            if (w.interrupt.interrupted() || w.out.lost()) return false;
            const size_t i = turn.station;
            const HostTag host = fleet.label(i);
            if (turn.openFailed) {
                statuses[i] = ExitStatus::NoAnswer;
                reportFailure(w, host, statuses[i], *turn.openFailed);
                return true;
            }
            statuses[i] = queryOnce(query, *turn.reader, *turn.log, w, host);
            return true;
        });
        fleet.close(b);
    });
    if (w.interrupt.interrupted()) return ExitStatus::Interrupted;
    ExitStatus status = ExitStatus::Success;
    const auto failed = std::count_if(statuses.begin(), statuses.end(),
                                      [](ExitStatus s) { return s != ExitStatus::Success; });
    for (ExitStatus s : statuses)
        status = worse(status, s);
    if (failed > 0) {
        w.out.message(std::to_string(failed) + " of " + std::to_string(targets.size()) +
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
        const MeasurementRead told{true, reader.tries(), read.response->registers};
        const std::lock_guard lock(localTimeMutex());  // the local time now
        result.record = readingRecordOf(QDateTime::currentDateTime(), told);
        // No client hands over a short block; never show one.
        if (!result.record) result.status = ExitStatus::Failed;
    }
    if (!result.record) result.failure = failureText(read);
    return result;
}

ExitStatus runRead(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const ReadOptions& o = inv.as<ReadOptions>();
    const Writing w{formatOrDefault(o.format), out, interrupt};
    return inv.connection.fleet()
               ? runFleet(Query::Measurement, inv.connection, w, o.jobs)
               : runSingle(Query::Measurement, inv.connection, w, {o.every, o.count});
}

ExitStatus runFirmware(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const FwOptions& o = inv.as<FwOptions>();
    const Writing w{formatOrDefault(o.format), out, interrupt};
    return inv.connection.fleet() ? runFleet(Query::Firmware, inv.connection, w, o.jobs)
                                  : runSingle(Query::Firmware, inv.connection, w, {});
}

std::string readHelp() {
    return kReadTop + helpEntry("--format F", readingFormatHelp(false)) + kReadRest;
}

std::string firmwareHelp() {
    return kFwTop + helpEntry("--format F", readingFormatHelp(true)) + kFwRest;
}

}  // namespace nivo::cli
