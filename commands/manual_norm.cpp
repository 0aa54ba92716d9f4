/*
 * Turns the text of a display field into a checked job for the manual normalization worker, or
 * into a warning that ends the call with no dialog.
 */
#include "commands/manual_norm.h"
#include "core/commands/command_timing.h"

#include "commands/command_run.h"
#include "core/commands/manual_norm_worker.h"
#include "core/input/manual_norm_input.h"
#include "ui/display_fields.h"
#include "ui/log_sink.h"
#include "ui/popups.h"

namespace nivo {

CommandDialog* writeNormManual(AppContext& ctx, uint16_t targetRegister, Field field) {
    const auto checked = manualNormValueFromInput(ctx.fields.get(field));
    // This return comes before the log line, so rejected input never leaves a sending line in the
    // log.
    if (const auto* err = std::get_if<InputError>(&checked)) {
        ctx.popups.showWarning(&ctx.window, err->title, err->message);
        return nullptr;
    }
    const int value = std::get<int>(checked);
    const QString name = manualNormCommandName(targetRegister, value);
    ctx.log->write(sendingCommandLine(name));
    // The job carries the checked number, so editing the field during the run does not change what
    // is written.
    const ManualNormJob job{targetRegister, value, ctx.tunables.manualNormWindow};
    return startCommandRun(
        &ctx.window, kManualNormTexts, name, logLineTo(ctx.log),
        [env = workerEnv(ctx), job](CommandResult& result, const CancelSignal& cancel) {
            manualNormWorker(env, job, result, cancel);
        });
}

}  // namespace nivo
