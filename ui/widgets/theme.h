#pragma once
// The light appearance with blue accents, the same on every desktop.
class QWidget;

namespace nivo {
void applyLightTheme();
// The light theme gives button text one colour in every state, so a disabled plain button looks
// like one that acts. A window the Tools menu opens greys the text of its disabled buttons and
// labels with this; the main window's own buttons keep their colours.
void showDisabledButtonsAsDisabled(QWidget& window);
}  // namespace nivo
