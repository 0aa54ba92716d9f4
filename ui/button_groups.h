#pragma once
// The two groups of buttons that follow the connection state and continuous reading, each
// button with the colours it gets back when enabled.
// Thread: GUI thread only.
#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <vector>

namespace nivo {

struct GroupedButton {
    QPointer<QPushButton> button;
    QColor color;  // active colour
    QColor hover;  // active hover colour
};

enum class Group { All, Settings, Measure };

class ButtonGroups {
public:
    void addSettings(QPushButton* button, const QColor& color, const QColor& hover);
    void addMeasure(QPushButton* button, const QColor& color, const QColor& hover);

    // Disabled buttons turn #757575 / #616161; enabled ones get their active colours back.
    // Text colours are never touched.
    void buttonsDisable(bool disable, Group group);

    [[nodiscard]] const std::vector<GroupedButton>& settingsButtons() const {
        return settingsButtons_;
    }
    [[nodiscard]] const std::vector<GroupedButton>& measureButtons() const {
        return measureButtons_;
    }

private:
    std::vector<GroupedButton> settingsButtons_;
    std::vector<GroupedButton> measureButtons_;
};

}  // namespace nivo
