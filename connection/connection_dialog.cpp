#include "connection/connection_dialog.h"

#include <QPointer>

#include "connection/connection_dialog_window.h"
#include "connection/serial_ports.h"
#include "ui/app_context.h"
#include "ui/log_sink.h"

namespace nivo {

ConnectionDialog* openConnectionDialog(AppContext& ctx) {
    UsablePorts ports = enumerateUsablePorts(ctx.portLister);
    ctx.log->write(portListLogLine(ports.portsCom));
    // The list alone would leave a technician guessing why an adapter is missing from it.
    for (const LeftOutPort& port : ports.leftOut)
        ctx.log->write(leftOutLogLine(port));
    auto* dialog = new ConnectionDialog(ctx, std::move(ports), &ctx.window);
    dialog->show();
    return dialog;
}

void connectDialog(AppContext& ctx, const std::optional<ConnectionPreset>& preset) {
    QPointer<ConnectionDialog> dialog = openConnectionDialog(ctx);
    if (preset) dialog->preset(*preset);
    // exec() notices a dialog destroyed while it runs (a successful connection) and then
    // touches it no more; otherwise it deletes the dialog once it is closed.
    dialog->exec();
}

}  // namespace nivo
