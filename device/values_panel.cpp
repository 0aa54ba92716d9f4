/*
 * Constructs a plain frame holding `ctx` by reference; `ctx` must outlive it.
 */
#include "device/values_panel.h"

#include "app/app_context.h"

namespace nivo {

ValuesPanel::ValuesPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {}

}  // namespace nivo
