/*
 * Pairs a command with its retry timing and passes both to startCommandRun, which opens the dialog
 * and returns while the worker still runs. sendCommand differs only in taking the window and
 * spacing from ctx.tunables.
 */
#include "commands/command_writer.h"
#include "core/commands/command_timing.h"

#include "commands/command_run.h"
#include "core/commands/modbus_worker.h"
#include "ui/log_sink.h"

namespace nivo {

CommandDialog* writeRegisterWithRetry(AppContext& ctx, const station::Command& command,
                                      Seconds maxTime, Seconds delay) {
    const QString name = QString::fromStdString(command.name);
    ctx.log->write(sendingCommandLine(name));
    const ModbusWorkerTiming timing{maxTime, delay, ctx.tunables.autoNormWait,
                                    ctx.tunables.autoNormRetryPause};
    // The closure runs on the worker thread after this function has returned, so it holds env,
    // command and timing by value. Capturing ctx or command by reference would tie it to the
    // caller's objects.
    return startCommandRun(
        &ctx.window, kCommandWriterTexts, name, logLineTo(ctx.log),
        [env = workerEnv(ctx), command, timing](CommandResult& result, const CancelSignal& cancel) {
            modbusWorker(env, command, timing, result, cancel);
        });
}

CommandDialog* sendCommand(AppContext& ctx, const station::Command& command) {
    return writeRegisterWithRetry(ctx, command, ctx.tunables.commandWindow,
                                  ctx.tunables.commandRetrySpacing);
}

}  // namespace nivo
