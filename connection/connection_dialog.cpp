#include "connection/connection_dialog.h"

#include <QPointer>

#include "connection/connection_dialog_window.h"
#include "connection/serial_ports.h"
#include "ui/app_context.h"
#include "ui/log_sink.h"

namespace nivo {

ConnectionDialog* open_connection_dialog(AppContext& ctx) {
    UsablePorts ports = enumerateUsablePorts(ctx.port_lister);
    ctx.log->write(portListLogLine(ports.ports_com));
    auto* dialog = new ConnectionDialog(ctx, std::move(ports), &ctx.window);
    dialog->show();
    return dialog;
}

void connect_dialog(AppContext& ctx) {
    QPointer<ConnectionDialog> dialog = open_connection_dialog(ctx);
    // exec() notices a dialog destroyed while it runs (a successful connection) and then
    // touches it no more; otherwise it deletes the dialog once it is closed.
    dialog->exec();
}

}  // namespace nivo
