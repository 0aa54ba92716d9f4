#pragma once
// The connection dialog: how to reach the station, with which settings and slave ID.
// Thread: GUI thread only.

namespace nivo {

struct AppContext;

// Builds and shows the modal dialog; returns once it has been closed.
void connect_dialog(AppContext& ctx);

}  // namespace nivo
