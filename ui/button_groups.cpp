/*
 * Remembers each registered button with its active colours, so that one call can grey out a group
 * and later restore it.
 */
#include "ui/button_groups.h"

#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

void applyGroupState(const std::vector<GroupedButton>& group, bool disable) {
    for (const GroupedButton& g : group) {
        // The QPointer turns null once its button is destroyed, while the entry stays in the list.
        if (!g.button) continue;
        g.button->setEnabled(!disable);
        if (disable) {
            setButtonColors(g.button, kDisabledColor, kDisabledHover);
        } else {
            setButtonColors(g.button, g.color, g.hover);
        }
    }
}

}  // namespace

void ButtonGroups::addSettings(QPushButton* button, const QColor& color, const QColor& hover) {
    settingsButtons_.push_back({button, color, hover});
}

void ButtonGroups::addMeasure(QPushButton* button, const QColor& color, const QColor& hover) {
    measureButtons_.push_back({button, color, hover});
}

void ButtonGroups::buttonsDisable(bool disable, Group group) {
    // Each test rules out only the other group, so All passes both and Settings just the first.
    if (group != Group::Measure) applyGroupState(settingsButtons_, disable);
    if (group != Group::Settings) applyGroupState(measureButtons_, disable);
}

}  // namespace nivo
