#include "commands/modbus_config_panel.h"

#include "app/app_context.h"

namespace nivo {

ModbusConfigPanel::ModbusConfigPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {}

}  // namespace nivo
