#pragma once
// The device settings panel: communication mode, night sleep, firmware version.
// Thread: GUI thread only.
#include <QFrame>

class QPushButton;

namespace nivo {

struct AppContext;

inline constexpr int kButtonIconWidth = 235;

class DeviceSettingsPanel : public QFrame {
    Q_OBJECT
public:
    DeviceSettingsPanel(AppContext& ctx, QWidget* parent);

    // Reads register 51 on the GUI thread and shows the firmware version in a box.
    void onGetFw();

    QPushButton* modbusOnlyButton = nullptr;
    QPushButton* cellularOnlyButton = nullptr;
    QPushButton* sleepOnButton = nullptr;
    QPushButton* sleepOffButton = nullptr;
    QPushButton* fwButton = nullptr;

private:
    AppContext& ctx_;
};

}  // namespace nivo
