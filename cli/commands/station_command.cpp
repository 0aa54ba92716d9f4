/*
 * Sends one command to a station and waits for its outcome, or scans for slave IDs that answer.
 * For a command, prepare checks the words and packs the work into a PreparedCommand before a link
 * is opened, so refused input sends nothing; config also has to pass confirmed. runStationCommand
 * then connects, starts the worker on the link and polls for its end, with Ctrl+C shared through
 * the run's cancel signal. The worker's result becomes one line and the exit status. runScan uses
 * a plain Modbus client of its own and no worker.
 */
#include "cli/commands/station_command.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cli/commands/station_link.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "core/commands/command_run_state.h"
#include "core/commands/command_timing.h"
#include "core/commands/manual_norm_worker.h"
#include "core/commands/modbus_worker.h"
#include "core/commands/worker_thread.h"
#include "core/input/manual_norm_input.h"
#include "core/input/modbus_config_input.h"
#include "core/link/scan_worker.h"
#include "station/register_map.h"

namespace nivo::cli {
namespace {

const char* const kMode = R"(Usage: nivo-cli [CONNECTION] mode modbus|cellular [--max-time S]

Sends "Modbus Only" or "Cellular Only" until the station acknowledges it.

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kNightSleep = R"(Usage: nivo-cli [CONNECTION] night-sleep on|off [--max-time S]

Sends "Night Sleep ON" or "Night Sleep OFF" until the station acknowledges it.

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kAutoNormalize = R"(Usage: nivo-cli [CONNECTION] auto-normalize [--max-time S]

Sends "Auto Normalization", waits up to 90 seconds for the station's outcome and
writes its title and message.

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kNorm = R"(Usage: nivo-cli [CONNECTION] norm clean|soiled VALUE [--max-time S]

Writes a manual normalization value, a whole number from -30 to +30: first the
apply code, then the value to register 6 (clean) or 7 (soiled).

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 30)

)";

const char* const kConfig =
    R"(Usage: nivo-cli [CONNECTION] config --address N [--baud B] [--frame F] [--yes]

Writes new Modbus settings to the station. The station answers on the new
settings from then on, so this asks for confirmation first.

  --address N          the new slave address, 1 to 255
  --baud B             the new baud rate (default 19200)
  --frame F            the new frame, 8-N-1 or 8-E-1 (default 8-E-1)
  --yes                do not ask for confirmation
  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kScan = R"(Usage: nivo-cli [CONNECTION] scan [--all]

Probes slave IDs 1 to 255 in order and writes the first that answers.

  --all                go on to 255 and write every slave ID that answers

)";

using std::chrono::milliseconds;

// A command that passed its input checks; its worker is made once the link is open.
struct PreparedCommand {
    QString name;  // as the dialog shows it
    // Called with the link, log and clock once they exist, and returns what the worker thread
    // runs.
    std::function<WorkerBody(const WorkerEnv&)> body;
};

QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

PreparedCommand writer(const station::Command& command, std::optional<Seconds> maxTime) {
    // The retry spacing and normalization waits are fixed; --max-time replaces just the overall
    // window.
    const ModbusWorkerTiming timing{maxTime.value_or(kCommandWindow), kCommandRetrySpacing,
                                    kAutoNormWait, kAutoNormRetryPause};
    // Both lambdas hold copies of the command, timing and environment. The worker can still be
    // running when runStationCommand gives up waiting, so it must not refer to locals of this
    // function.
    return {QString::fromStdString(command.name), [command, timing](const WorkerEnv& env) {
                return [env, command, timing](CommandResult& result, const CancelSignal& cancel) {
                    modbusWorker(env, command, timing, result, cancel);
                };
            }};
}

// The command to run, or the input check's message (nothing is sent then).
std::variant<PreparedCommand, InputError> prepare(const Invocation& inv) {
    if (inv.command == CommandKind::Norm) {
        // Relies on the argument checks having left two words, clean or soiled and then the value.
        // The value is validated here, before a link exists.
        const auto checked = manualNormValueFromInput(QString::fromStdString(inv.words[1]));
        if (const auto* err = std::get_if<InputError>(&checked)) return *err;
        // Any word but "clean" selects the soiled register, so this line does not catch a
        // misspelled one itself.
        const uint16_t reg =
            inv.words[0] == "clean" ? station::kRegNormClean : station::kRegNormSoiled;
        const ManualNormJob job{
            reg, std::get<int>(checked),
            inv.as<StationCommandOptions>().maxTime.value_or(kManualNormWindow)};
        return PreparedCommand{manualNormCommandName(reg, job.value), [job](const WorkerEnv& env) {
                                   return [env, job](CommandResult& result,
                                                     const CancelSignal& cancel) {
                                       manualNormWorker(env, job, result, cancel);
                                   };
                               }};
    }
    if (inv.command == CommandKind::Config) {
        const ConfigOptions& o = inv.as<ConfigOptions>();
        // An option left out is an empty string and is replaced by the station's default, so
        // defaults pass the same check as typed values. confirmed() fills in the same defaults for
        // its question; keep the two in step, or the user agrees to other settings than those
        // sent.
        const auto checked = modbusConfigFromInput(
            QString::fromStdString(o.address),
            o.baud.empty() ? QString::number(station::kDefaultBaud)
                           : QString::fromStdString(o.baud),
            o.frame.empty() ? qtext(station::kDefaultFrame) : QString::fromStdString(o.frame));
        if (const auto* err = std::get_if<InputError>(&checked)) return *err;
        return writer(std::get<station::Command>(checked), o.maxTime);
    }
    // The argument checks let only the table's words through.
    const std::optional<station::Command> row = tableCommand(inv);
    if (!row) {
        return InputError{QStringLiteral("Error"),
                          QStringLiteral("no such command: %1")
                              .arg(QString::fromStdString(commandName(inv.command)))};
    }
    return writer(*row, inv.as<StationCommandOptions>().maxTime);
}

bool confirmed(const ConfigOptions& o, Output& out, std::istream& answers,
               const Interrupt& interrupt) {
    if (o.yes) return true;
    // Ctrl+C while the question waits ends the program at once (nothing was sent); one that came
    // just before it, or while the answer was read, means no.
    const Interrupt::AtPrompt prompt(interrupt);
    // Checked after the prompt guard is set up, so there is no gap: an earlier Ctrl+C is found
    // here, and a later one ends the program. In the other order, one arriving in between could
    // leave getline waiting for an answer.
    if (interrupt.interrupted()) return false;
    const std::string frame = o.frame.empty() ? std::string(station::kDefaultFrame) : o.frame;
    const std::string baud = o.baud.empty() ? std::to_string(station::kDefaultBaud) : o.baud;
    out.message("write slave address " + o.address + ", baud rate " + baud + ", frame " + frame +
                " to the station? It answers on the new settings from then on. [y/N]");
    std::string answer;
    // End of input counts as no, so a script without --yes and without an answer writes nothing.
    if (!std::getline(answers, answer) || interrupt.interrupted()) return false;
    // An exact match: "y", "Y" and "yes" agree, while an empty line, "YES" or "y " with a trailing
    // space does not.
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

ExitStatus runStationCommand(const Invocation& inv, Output& out, const Interrupt& interrupt,
                             std::istream& answers) {
    const Target target = targetsOf(inv.connection).front();
    const auto prepared = prepare(inv);
    if (const auto* err = std::get_if<InputError>(&prepared)) {
        out.message(err->title.toStdString() + ": " + err->message.toStdString());
        return ExitStatus::Usage;
    }
    // Asked before connecting, so a refusal leaves the station untouched and no connection is held
    // open while the question waits.
    if (inv.command == CommandKind::Config &&
        !confirmed(inv.as<ConfigOptions>(), out, answers, interrupt)) {
        // confirmed() returns false for a no and for Ctrl+C alike; the interrupt tells them apart
        // for the message and the status.
        if (interrupt.interrupted()) {
            out.message("not written: interrupted");
            return ExitStatus::Interrupted;
        }
        out.message("not written: confirm with y, or pass --yes");
        return ExitStatus::Usage;
    }
    auto linked = connectLink(target, inv.connection.timeoutS);
    if (const auto* why = std::get_if<std::string>(&linked)) {
        out.message(*why);
        return ExitStatus::NoAnswer;
    }
    auto log = std::make_shared<MessageLog>(out, inv.connection.verbose);
    const WorkerEnv env{std::get<std::shared_ptr<DeviceLink>>(linked), log,
                        std::make_shared<SteadyClock>()};
    const PreparedCommand& command = std::get<PreparedCommand>(prepared);
    log->write(sendingCommandLine(command.name));

    CommandRunState run;
    // Set before startWorker, so that the worker, the polling loop below and Ctrl+C share one
    // signal from the start.
    run.cancel = interrupt.cancel();  // Ctrl+C is the dialog's Cancel
    // As the dialog starts it: a worker inside a request never keeps the process alive, and
    // one that stopped on an error says why.
    // The output outlives the worker: this waits for the worker's end or leaves the process.
    startWorker(run, command.body(env),
                [&out](const WorkerError& error) { out.message(workerErrorLine(error)); });

    // The dialog's done-check: until the run is done or cancelled; after a cancel, the worker
    // gets a bounded time to end its attempt.
    while (!run.workerEnd->waitFor(kDoneCheckInterval)) {
        // After a cancel there is one last wait, at most kWorkerWaitLimit long, and then the loop
        // is left whether or not the worker has ended. The isSet() test further down deals with
        // one that has not.
        if (run.cancel->isSet()) {
            (void)run.workerEnd->waitFor(kWorkerWaitLimit);
            break;
        }
    }
    // Read once, so the text shown and the exit status cannot disagree when Ctrl+C arrives between
    // the two calls.
    const bool cancelled = interrupt.interrupted();
    const ResultView view = chooseResultView(run.result->snapshot(), cancelled);
    const ExitStatus status = commandStatus(view, cancelled);
    const std::string line = view.title.toStdString() + ": " + view.message.toStdString();
    if (status == ExitStatus::Success) {
        out.data(line + "\n");
    } else {
        out.message(line);
    }
    // Comes after the result line is handed to `out`, because std::_Exit returns to nobody: no
    // destructors and no exit handlers run. The status is the one a normal return would give.
    if (!run.workerEnd->isSet()) {
        // The worker is still inside a request and holds the log: end here rather than let the
        // process tear down what it may still write to.
        std::_Exit(code(status));
    }
    return status;
}

ExitStatus runScan(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    Target target = targetsOf(inv.connection).front();
    target.unitInLabel = false;  // a scan tries every unit
    const std::unique_ptr<modbus::ModbusClient> client =
        scanClient(target, inv.connection.timeoutS);
    const bool tcp = std::holds_alternative<TcpTarget>(target.where);
    out.message("Scanning via " + std::string(tcp ? "TCP/IP " : "Serial ") + target.label() +
                "...");
    if (!client->open()) {
        out.message(scan::kOpenFailedText);
        return ExitStatus::NoAnswer;
    }
    const SteadyClock clock;
    bool any = false;
    int first = scan::kFirstAddress;
    // Each pass scans from `first` up to the next ID that answers. Without --all the first find
    // ends the loop.
    while (first <= scan::kLastAddress) {
        const scan::Outcome o =
            scan::runSlaveScan(*client, interrupt.flag(), scan::kPause, clock, {}, first);
        // Written as soon as it is found, so IDs already reported stay on standard output if a
        // long scan is interrupted later.
        if (o.found) {
            out.data(std::to_string(*o.found) + "\n");
            any = true;
        }
        if (!o.found || o.cancelled || !inv.as<ScanOptions>().all) break;
        // Resumes just past the find: after 17 the next pass starts at 18. A find at the last
        // address puts `first` beyond it and ends the loop.
        first = *o.found + 1;
    }
    // Comes before the test for finds, so a scan cut short reports Interrupted even if it found
    // some IDs, and does not claim that no device was found.
    if (interrupt.interrupted()) return ExitStatus::Interrupted;
    if (!any) {
        out.message(scan::kNoDeviceFoundText);
        return ExitStatus::NoAnswer;
    }
    return ExitStatus::Success;
}

std::string modeHelp() {
    return kMode;
}

std::string nightSleepHelp() {
    return kNightSleep;
}

std::string autoNormalizeHelp() {
    return kAutoNormalize;
}

std::string normHelp() {
    return kNorm;
}

std::string configHelp() {
    return kConfig;
}

std::string scanHelp() {
    return kScan;
}

}  // namespace nivo::cli
