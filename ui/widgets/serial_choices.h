#pragma once
// The serial settings a user can pick, as the texts the option menus show, and the option menu
// itself. Shared by the connection dialog and the Modbus configuration panel.
// Thread: GUI thread only.
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace nivo {

[[nodiscard]] QStringList baudTexts();
[[nodiscard]] QStringList frameTexts();
[[nodiscard]] QString defaultBaudText();
[[nodiscard]] QString defaultFrameText();

// A non-editable choice box showing `current`; `width` applies when non-zero.
QComboBox* makeOptionMenu(QWidget* parent, const QStringList& choices, const QString& current,
                          int width = 0);

}  // namespace nivo
