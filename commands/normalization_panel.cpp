#include "commands/normalization_panel.h"

#include "app/app_context.h"

namespace nivo {

NormalizationPanel::NormalizationPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {}

}  // namespace nivo
