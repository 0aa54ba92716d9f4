#pragma once
// Opening the connection dialog: the usable serial ports are enumerated and logged, then the
// dialog is shown modally over the main window.
// Thread: GUI thread only.
#include <optional>

#include "connection/connection_preset.h"

namespace nivo {

struct AppContext;
class ConnectionDialog;

// Builds and shows the modal dialog, its fields filled from `preset` if there is one; returns
// once it has been closed, by a successful connection or by the window manager.
void connectDialog(AppContext& ctx, const std::optional<ConnectionPreset>& preset = std::nullopt);

// The same dialog, shown modally without waiting for it (connectDialog waits on this one). It
// deletes itself when it closes.
ConnectionDialog* openConnectionDialog(AppContext& ctx);

}  // namespace nivo
