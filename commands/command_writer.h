#pragma once
// The retrying command writer: sends one command behind the command dialog.
// Thread: GUI thread only.
#include "device/clock.h"
#include "device/register_map.h"

namespace nivo {

struct AppContext;
class CommandDialog;

// Logs "Sending command: {}", opens the command dialog and starts the worker; returns at once
// with the open dialog. Callers pass ctx.tunables.command_window and command_retry_spacing.
CommandDialog* write_register_with_retry(AppContext& ctx, const station::Command& command,
                                         Seconds max_time, Seconds delay);

// The same with the program's own window and spacing.
CommandDialog* send_command(AppContext& ctx, const station::Command& command);

}  // namespace nivo
