#pragma once
// The retrying command writer: sends one command behind the command dialog.
// Thread: GUI thread only.
#include "core/clock.h"
#include "station/register_map.h"

namespace nivo {

struct AppContext;
class CommandDialog;

// Logs the command's sending line, opens the command dialog and starts the worker; returns at once
// with the open dialog. Callers pass ctx.tunables.commandWindow and commandRetrySpacing.
CommandDialog* writeRegisterWithRetry(AppContext& ctx, const station::Command& command,
                                      Seconds maxTime, Seconds delay);

// The same with the program's own window and spacing.
CommandDialog* sendCommand(AppContext& ctx, const station::Command& command);

}  // namespace nivo
