#include "connection/connection_dialog.h"

#include "app/app_context.h"

namespace nivo {

void connect_dialog(AppContext& ctx) { (void)ctx; }

}  // namespace nivo
