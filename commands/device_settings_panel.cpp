#include "commands/device_settings_panel.h"

#include "app/app_context.h"

namespace nivo {

DeviceSettingsPanel::DeviceSettingsPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {}

}  // namespace nivo
