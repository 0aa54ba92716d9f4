/*
 * Runs the commissioning check against one station, prints its checks and saves the report as a
 * JSON and HTML pair. runReport tests both paths, installs a traffic capture, connects, then steps
 * a CheckRun to its end unless Ctrl+C stops it. The run's record, the link's settings and the
 * captured command history feed buildReport, whose result goes to checksText for standard output
 * and to writeFiles for the disk. The capture has to be in place before the link is made, or the
 * link's traffic would miss it. In the exit status a lost file ranks above a silent station, and a
 * silent station above a failed check.
 */
#include "cli/commands/report_command.h"

#include <memory>

#include "cli/commands/station_link.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "core/link/register_reads.h"
#include "core/report/check_run.h"
#include "core/report/checks.h"
#include "core/report/report_builder.h"
#include "core/report/report_html.h"
#include "core/report/report_json.h"
#include "core/report/report_texts.h"
#include "core/save_file.h"
#include "core/traffic/command_history.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_capture.h"
#include "core/version.h"
#include "modbus/traffic_observer.h"

namespace nivo::cli {
namespace {

const char* const kReport =
    R"(Usage: nivo-cli [CONNECTION] report --out FILE [--reads N] [--interval S]
                [--site S] [--station S] [--technician S] [--notes S]

Checks the station as the window's Commissioning Report does: reads the firmware
version, then N measurement reads, and judges the answers, the link and the
values against the report's thresholds. Writes the report as FILE.json and as a
self-contained printable page FILE.html, and the checks to standard output. The
checks are indicative.

  --out FILE           the report's files: FILE.json and FILE.html (a FILE
                       ending in .json or .html names the same two)
  --reads N            measurement reads, 2 to 3600 (default 10)
  --interval S         seconds from one read's start to the next, at most 86400
                       (default 1)
  --site S             the site, as the report shows it
  --station S          the station's label
  --technician S       who checked it
  --notes S            notes for the report

Exit status 0 when no check failed, 1 when one did, 3 when the station could not
be reached or answered no request (the files are still written then, unless no
connection opened), 4 when the files could not be written (a full disk, say):
then neither is, and files of an earlier report under that name stay as they were.

)";

constexpr size_t kCheckTitleWidth = 38;

// Clients made while it lives report to a capture of their own, so the run's figures come from
// the same records as in the window.
class CaptureScope {
public:
    // previous_ is read in the initialiser list, before the body replaces the default observer.
    // Reading it after that call would save this scope's own capture and the destructor could not
    // put the earlier one back.
    CaptureScope()
        : buffer_(std::make_shared<TrafficBuffer>()),
          history_(std::make_shared<CommandHistory>()),
          previous_(modbus::defaultTrafficObserver()) {
        modbus::setDefaultTrafficObserver(std::make_shared<TrafficCapture>(buffer_, history_));
    }
    // Runs on each return from runReport, so a failed connection or an interrupted run also leaves
    // the earlier observer in place.
    ~CaptureScope() { modbus::setDefaultTrafficObserver(previous_); }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

    [[nodiscard]] const std::shared_ptr<TrafficBuffer>& buffer() const { return buffer_; }
    [[nodiscard]] const CommandHistory& history() const { return *history_; }

private:
    // The TrafficCapture made in the constructor shares these two objects, which is how its
    // records are read back through buffer() and history().
    std::shared_ptr<TrafficBuffer> buffer_;
    std::shared_ptr<CommandHistory> history_;
    std::shared_ptr<modbus::TrafficObserver> previous_;
};

std::string checksText(const report::Report& r) {
    std::string text = "Commissioning report: " + report::verdictText(r) + "\n";
    for (const report::CheckResult& c : r.checks) {
        // Figures line up after the title column: a title of 30 characters gets 8 spaces. One of
        // 38 or more would leave no gap (the unsigned subtraction would wrap for a longer one), so
        // it gets a single space and its figure moves right.
        const size_t pad =
            c.title.size() < kCheckTitleWidth ? kCheckTitleWidth - c.title.size() : 1;
        text += std::string(report::verdictLabel(c.verdict)) + "  " + c.title +
                std::string(pad, ' ') + c.figure + "\n";
    }
    return text;
}

// The reason when the files could not be written. Both are written in full before either takes
// its name, so a full disk leaves the older pair (if any) as it was.
std::optional<std::string> writeFiles(const ReportFiles& files, const report::Report& r) {
    const auto cannot = [](const QString& path, const QString& why, const std::string& what) {
        return "cannot write " + path.toStdString() + ": " + why.toStdString() + "; " + what;
    };
    const std::string neither = "neither file was written";
    StagedFile json(files.json);
    StagedFile html(files.html);
    if (auto failed = json.write(report::reportJson(r)))
        return cannot(files.json, *failed, neither);
    if (auto failed = html.write(QByteArray::fromStdString(report::reportHtml(r))))
        return cannot(files.html, *failed, neither);
    // The commits come one after the other, so the pair does not change in a single step. If the
    // HTML commit fails, the JSON file already has its new content, and the message then says so
    // instead of `neither`.
    if (auto failed = json.commit()) return cannot(files.json, *failed, neither);
    if (auto failed = html.commit())
        return cannot(files.html, *failed, files.json.toStdString() + " was written");
    return std::nullopt;
}

}  // namespace

ReportFiles reportFilesFor(const std::string& out) {
    const QString json = QStringLiteral(".json");
    const QString html = QStringLiteral(".html");
    QString base = QString::fromStdString(out);
    for (const QString& extension : {json, html}) {
        // The strict size test keeps a name that is nothing but an extension: ".json" stays the
        // base. Case is ignored, so "S7.JSON" gives S7.json and S7.html.
        if (base.size() > extension.size() && base.endsWith(extension, Qt::CaseInsensitive)) {
            base.chop(extension.size());
            // At most one extension comes off: "a.html.json" gives a.html.json and a.html.html.
            // Without the break the next pass would strip .html as well and name a.json.
            break;
        }
    }
    return {base + json, base + html};
}

ExitStatus runReport(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const ReportOptions& o = inv.as<ReportOptions>();
    const ReportFiles files = reportFilesFor(o.out);
    // Tested before the station is contacted, so an unusable path is refused at once and not after
    // a run that may last an hour or more (3600 reads started 1 second apart).
    for (const QString& path : {files.json, files.html}) {
        if (auto why = checkWritable(path)) {
            out.message("cannot write " + path.toStdString() + ": " + why->toStdString());
            return ExitStatus::Usage;
        }
    }
    const CaptureScope capture;
    const Target target = targetsOf(inv.connection).front();
    auto linked = connectLink(target, inv.connection.timeoutS);
    if (const auto* why = std::get_if<std::string>(&linked)) {
        out.message(*why);
        return ExitStatus::NoAnswer;
    }
    const auto link = std::get<std::shared_ptr<DeviceLink>>(linked);
    auto log = std::make_shared<MessageLog>(out, inv.connection.verbose);
    DeviceReader reader(link, log);

    const SteadyClock clock;
    report::RunPlan plan;
    plan.reads = o.reads.value_or(report::kDefaultReads);
    plan.interval = o.interval.value_or(report::kDefaultReadInterval);
    report::CheckRun run(reader, clock, capture.buffer(), plan);
    const std::shared_ptr<CancelSignal> cancel = interrupt.cancel();
    // The wait goes through the cancel signal and not a plain sleep, so Ctrl+C need not sit out an
    // interval of up to 86400 seconds. stepsDone() counts finished steps, hence the + 1: the first
    // line says read 1.
    const bool completed = report::runToEnd(run, [&](Seconds wait) {
        out.progress("read " + std::to_string(run.stepsDone() + 1) + " of " +
                     std::to_string(run.stepCount()));
        return cancel->waitFor(wait);
    });
    out.endProgress();
    if (!completed) return ExitStatus::Interrupted;

    const report::Report r =
        report::buildReport(run.record(), {{o.site, o.stationLabel, o.technician, o.notes},
                                           link->settings(),
                                           link->slaveId(),
                                           kProgramVersion,
                                           capture.history().runs(),
                                           capture.history().dropped()});
    // Printed before the files are written, so the checks reach standard output even when the disk
    // refuses the report.
    out.data(checksText(r));
    if (auto failed = writeFiles(files, r)) {
        out.message(*failed);
        return ExitStatus::OutputLost;  // a lost record, told apart from a failing station
    }
    out.message("wrote " + files.json.toStdString() + " and " + files.html.toStdString());
    // Asked before the verdict, so a station that answered nothing gives NoAnswer whatever its
    // checks came to.
    if (!run.record().stationAnswered) return ExitStatus::NoAnswer;
    return r.verdict == report::Verdict::Fail ? ExitStatus::Failed : ExitStatus::Success;
}

std::string reportHelp() {
    return kReport;
}

}  // namespace nivo::cli
