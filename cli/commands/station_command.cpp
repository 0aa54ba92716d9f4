#include "cli/commands/station_command.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "cli/commands/station_link.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "core/commands/command_run_state.h"
#include "core/commands/command_timing.h"
#include "core/commands/manual_norm_worker.h"
#include "core/commands/modbus_worker.h"
#include "core/input/manual_norm_input.h"
#include "core/input/modbus_config_input.h"
#include "core/link/scan_worker.h"
#include "station/register_map.h"

namespace nivo::cli {
namespace {

using std::chrono::milliseconds;

using WorkerBody = std::function<void(CommandResult&, const CancelSignal&)>;

// A command that passed its input checks; its worker is made once the link is open.
struct PreparedCommand {
    QString name;  // as the dialog shows it
    std::function<WorkerBody(const WorkerEnv&)> body;
};

QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

PreparedCommand writer(const station::Command& command, const Invocation& inv) {
    const ModbusWorkerTiming timing{inv.maxTime.value_or(kCommandWindow), kCommandRetrySpacing,
                                    kAutoNormWait, kAutoNormRetryPause};
    return {QString::fromStdString(command.name), [command, timing](const WorkerEnv& env) {
                return [env, command, timing](CommandResult& result, const CancelSignal& cancel) {
                    modbusWorker(env, command, timing, result, cancel);
                };
            }};
}

// The command to run, or the input check's message (nothing is sent then).
std::variant<PreparedCommand, InputError> prepare(const Invocation& inv) {
    if (inv.command == CommandKind::Norm) {
        const auto checked = manualNormValueFromInput(QString::fromStdString(inv.arguments[1]));
        if (const auto* err = std::get_if<InputError>(&checked)) return *err;
        const uint16_t reg =
            inv.arguments[0] == "clean" ? station::kRegNormClean : station::kRegNormSoiled;
        const ManualNormJob job{reg, std::get<int>(checked),
                                inv.maxTime.value_or(kManualNormWindow)};
        return PreparedCommand{manualNormCommandName(reg, job.value), [job](const WorkerEnv& env) {
                                   return [env, job](CommandResult& result,
                                                     const CancelSignal& cancel) {
                                       manualNormWorker(env, job, result, cancel);
                                   };
                               }};
    }
    if (inv.command == CommandKind::Config) {
        const auto checked = modbusConfigFromInput(
            QString::fromStdString(inv.address),
            inv.baud.empty() ? QString::number(station::kDefaultBaud)
                             : QString::fromStdString(inv.baud),
            inv.frame.empty() ? qtext(station::kDefaultFrame) : QString::fromStdString(inv.frame));
        if (const auto* err = std::get_if<InputError>(&checked)) return *err;
        return writer(std::get<station::Command>(checked), inv);
    }
    // The argument checks let only the table's words through.
    const std::optional<station::Command> row = tableCommand(inv);
    if (!row) {
        return InputError{QStringLiteral("Error"),
                          QStringLiteral("no such command: %1")
                              .arg(QString::fromStdString(commandName(inv.command)))};
    }
    return writer(*row, inv);
}

bool confirmed(const Invocation& inv, Output& out, std::istream& answers,
               const Interrupt& interrupt) {
    if (inv.yes) return true;
    // Ctrl+C while the question waits ends the program at once (nothing was sent); one that came
    // just before it, or while the answer was read, means no.
    const Interrupt::AtPrompt prompt(interrupt);
    if (interrupt.interrupted()) return false;
    const std::string frame = inv.frame.empty() ? std::string(station::kDefaultFrame) : inv.frame;
    const std::string baud = inv.baud.empty() ? std::to_string(station::kDefaultBaud) : inv.baud;
    out.message("write slave address " + inv.address + ", baud rate " + baud + ", frame " + frame +
                " to the station? It answers on the new settings from then on. [y/N]");
    std::string answer;
    if (!std::getline(answers, answer) || interrupt.interrupted()) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

ExitStatus runStationCommand(const Invocation& inv, Output& out, const Interrupt& interrupt,
                             std::istream& answers) {
    const Target target = targetsOf(inv).front();
    const auto prepared = prepare(inv);
    if (const auto* err = std::get_if<InputError>(&prepared)) {
        out.message(err->title.toStdString() + ": " + err->message.toStdString());
        return ExitStatus::Usage;
    }
    if (inv.command == CommandKind::Config && !confirmed(inv, out, answers, interrupt)) {
        if (interrupt.interrupted()) {
            out.message("not written: interrupted");
            return ExitStatus::Interrupted;
        }
        out.message("not written: confirm with y, or pass --yes");
        return ExitStatus::Usage;
    }
    auto linked = connectLink(target, inv);
    if (const auto* why = std::get_if<std::string>(&linked)) {
        out.message(*why);
        return ExitStatus::NoAnswer;
    }
    auto log = std::make_shared<MessageLog>(out, inv.verbose);
    const WorkerEnv env{std::get<std::shared_ptr<DeviceLink>>(linked), log,
                        std::make_shared<SteadyClock>()};
    const PreparedCommand& command = std::get<PreparedCommand>(prepared);
    log->write(sendingCommandLine(command.name));

    CommandRunState run;
    run.cancel = interrupt.cancel();  // Ctrl+C is the dialog's Cancel
    // Detached, as in the program: a worker inside a request never keeps the process alive.
    std::thread([run, body = command.body(env)] {
        body(*run.result, *run.cancel);
        run.result->finish();  // no-op when the body finished its run itself
        run.workerEnd->set();
    }).detach();

    // The dialog's done-check: until the run is done or cancelled; after a cancel, the worker
    // gets a bounded time to end its attempt.
    while (!run.workerEnd->waitFor(kDoneCheckInterval)) {
        if (run.cancel->isSet()) {
            (void)run.workerEnd->waitFor(kWorkerWaitLimit);
            break;
        }
    }
    const bool cancelled = interrupt.interrupted();
    const ResultView view = chooseResultView(run.result->snapshot(), cancelled);
    const ExitStatus status = commandStatus(view, cancelled);
    const std::string line = view.title.toStdString() + ": " + view.message.toStdString();
    if (status == ExitStatus::Success) {
        out.data(line + "\n");
    } else {
        out.message(line);
    }
    if (!run.workerEnd->isSet()) {
        // The worker is still inside a request and holds the log: end here rather than let the
        // process tear down what it may still write to.
        std::_Exit(code(status));
    }
    return status;
}

ExitStatus runScan(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    Target target = targetsOf(inv).front();
    target.unitInLabel = false;  // a scan tries every unit
    const std::unique_ptr<modbus::ModbusClient> client = scanClient(target, inv);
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
    while (first <= scan::kLastAddress) {
        const scan::Outcome o =
            scan::runSlaveScan(*client, interrupt.flag(), scan::kPause, clock, {}, first);
        if (o.found) {
            out.data(std::to_string(*o.found) + "\n");
            any = true;
        }
        if (!o.found || o.cancelled || !inv.all) break;
        first = *o.found + 1;
    }
    if (interrupt.interrupted()) return ExitStatus::Interrupted;
    if (!any) {
        out.message(scan::kNoDeviceFoundText);
        return ExitStatus::NoAnswer;
    }
    return ExitStatus::Success;
}

}  // namespace nivo::cli
