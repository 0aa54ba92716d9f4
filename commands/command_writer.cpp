#include "commands/command_writer.h"

#include "commands/command_run.h"
#include "device/modbus_worker.h"
#include "ui/log_sink.h"

namespace nivo {

CommandDialog* write_register_with_retry(AppContext& ctx, const station::Command& command,
                                         Seconds max_time, Seconds delay) {
    const QString name = QString::fromStdString(command.name);
    ctx.log->write(QStringLiteral("Sending command: %1").arg(name));
    const ModbusWorkerTiming timing{max_time, delay, ctx.tunables.autonorm_wait,
                                    ctx.tunables.autonorm_retry_pause};
    return start_command_run(
        &ctx.window, kCommandWriterTexts, name, logLineTo(ctx.log),
        [env = workerEnv(ctx), command, timing](CommandResult& result, const CancelSignal& cancel) {
            modbus_worker(env, command, timing, result, cancel);
        });
}

CommandDialog* send_command(AppContext& ctx, const station::Command& command) {
    return write_register_with_retry(ctx, command, ctx.tunables.command_window,
                                     ctx.tunables.command_retry_spacing);
}

}  // namespace nivo
