#pragma once
// The device settings panel: communication mode, night sleep, firmware version.
// Thread: GUI thread only.
#include <QFrame>

class QPushButton;

namespace nivo {

struct AppContext;

inline constexpr int BTN_ICON_W = 235;

class DeviceSettingsPanel : public QFrame {
    Q_OBJECT
public:
    DeviceSettingsPanel(AppContext& ctx, QWidget* parent);

    // Reads register 51 on the GUI thread and shows the firmware version in a box.
    void on_get_fw();

    QPushButton* btn_modbus_only = nullptr;
    QPushButton* btn_cellular_only = nullptr;
    QPushButton* btn_sleep_on = nullptr;
    QPushButton* btn_sleep_off = nullptr;
    QPushButton* btn_fw = nullptr;

private:
    AppContext& ctx_;
};

}  // namespace nivo
