#include "measure/measurement_panel.h"

#include "app/app_context.h"

namespace nivo {

MeasurementPanel::MeasurementPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {}

}  // namespace nivo
