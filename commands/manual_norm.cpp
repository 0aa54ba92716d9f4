#include "commands/manual_norm.h"

#include "commands/command_run.h"
#include "device/manual_norm_input.h"
#include "device/manual_norm_worker.h"
#include "ui/display_fields.h"
#include "ui/log_sink.h"
#include "ui/popups.h"

namespace nivo {

CommandDialog* write_norm_manual(AppContext& ctx, uint16_t target_register, Field field) {
    const auto checked = manualNormValueFromInput(ctx.sv.get(field));
    if (const auto* err = std::get_if<InputError>(&checked)) {
        ctx.popups.show_warning(&ctx.window, err->title, err->message);
        return nullptr;
    }
    const int value = std::get<int>(checked);
    const QString name = manualNormCommandName(target_register, value);
    ctx.log->write(QStringLiteral("Sending command: %1").arg(name));
    const ManualNormJob job{target_register, value, ctx.tunables.manual_norm_window};
    return start_command_run(
        &ctx.window, kManualNormTexts, name, logLineTo(ctx.log),
        [env = workerEnv(ctx), job](CommandResult& result, const CancelSignal& cancel) {
            manual_norm_worker(env, job, result, cancel);
        });
}

}  // namespace nivo
