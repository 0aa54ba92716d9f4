#include "ui/button_groups.h"

#include "ui/widgets.h"

namespace nivo {
namespace {

void applyGroupState(const std::vector<GroupedButton>& group, bool disable) {
    for (const GroupedButton& g : group) {
        if (!g.button) continue;
        g.button->setEnabled(!disable);
        if (disable) {
            setButtonColors(g.button, _DISABLED_COLOR, _DISABLED_HOVER);
        } else {
            setButtonColors(g.button, g.color, g.hover);
        }
    }
}

}  // namespace

void ButtonGroups::addSettings(QPushButton* button, const QColor& color, const QColor& hover) {
    settings_buttons_.push_back({button, color, hover});
}

void ButtonGroups::addMeasure(QPushButton* button, const QColor& color, const QColor& hover) {
    measure_buttons_.push_back({button, color, hover});
}

void ButtonGroups::buttons_disable(bool disable, Group group) {
    if (group != Group::Measure) applyGroupState(settings_buttons_, disable);
    if (group != Group::Settings) applyGroupState(measure_buttons_, disable);
}

}  // namespace nivo
