/*
 * Writes one command through the retry loop and records what came of it. An acknowledged write
 * ends the loop; for auto-normalization the same attempt then goes on to poll register 46 before
 * it returns. The result texts are therefore in the record before finishRun() marks it done.
 */
#include "core/commands/modbus_worker.h"

#include "core/commands/cancel_signal.h"
#include "core/commands/command_result.h"
#include "core/commands/retry_loop.h"
#include "core/link/device_link.h"
#include "core/log.h"
#include "core/traffic/traffic_origin.h"

namespace nivo {
namespace {

// Asks register 46 for the outcome until it answers, the wait runs out or the user cancels.
// Neither opens nor closes the link. Without a usable answer the result texts stay empty.
void autoNormWait(const WorkerEnv& env, const ModbusWorkerTiming& timing, CommandResult& result,
                  const CancelSignal& cancel) {
    env.log->write(QStringLiteral("Auto-Normalizing... please wait up to 90 seconds."));
    // The wait has its own start because it runs inside an attempt, where the retry loop does not
    // test its window: a write acknowledged 3599 s into a 3600 s window still gets the full
    // autoNormWait.
    const Seconds start = env.clock->now();
    while (env.clock->now() - start < timing.autoNormWait) {
        if (cancel.isSet()) return;
        const modbus::RequestResult read =
            env.link->request(modbus::readHoldingRegisters(station::kRegAutoNormResult, 1));
        // front() on an empty list would be undefined behaviour, so an answer without registers is
        // treated like a failed read and asked again after the pause.
        if (read.answered() && !read.response().registers.empty()) {
            const station::AutoNormOutcome outcome =
                station::autoNormOutcome(read.response().registers.front());
            result.setPopup(QString::fromUtf8(outcome.title.data(), outcome.title.size()),
                            QString::fromUtf8(outcome.message.data(), outcome.message.size()));
            return;
        }
        env.clock->sleepFor(timing.autoNormRetryPause);
    }
}

}  // namespace

void modbusWorker(const WorkerEnv& env, const station::Command& command,
                  const ModbusWorkerTiming& timing, CommandResult& result,
                  const CancelSignal& cancel) {
    const TrafficOriginScope origin(command.name);
    const QString name = QString::fromStdString(command.name);
    const bool autoNorm = command.id == station::CommandId::AutoNormalization;

    const auto attempt = [&]() -> AttemptOutcome {
        env.link->openIfClosed();
        const modbus::RequestResult write =
            env.link->request(modbus::writeMultipleRegisters(command.start, command.words));
        // A raised write is retried as it is: no close, no log line.
        if (write.raised()) return AttemptOutcome::Retry;
        if (write.errorResponse()) {
            // The next attempt's openIfClosed() then starts on a newly opened link.
            env.link->close();
            return AttemptOutcome::Retry;
        }
        // Set before the wait for register 46, so that a cancel during the wait is still reported
        // as a command in effect.
        result.markAcknowledged();
        if (autoNorm) {
            autoNormWait(env, timing, result, cancel);
        } else {
            result.setPopup(QStringLiteral("Success"),
                            QStringLiteral("Successfully sent %1 command.").arg(name));
        }
        return AttemptOutcome::Finished;
    };

    // Backdating by the spacing itself makes the first write due as the loop starts.
    const RetryTiming retry{timing.maxTime, timing.delay, timing.delay};
    finishRun(result, runRetryLoop(*env.clock, cancel, retry, attempt));
}

}  // namespace nivo
