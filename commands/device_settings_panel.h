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

    [[nodiscard]] QPushButton* modbusOnlyButton() const { return modbusOnlyButton_; }
    [[nodiscard]] QPushButton* cellularOnlyButton() const { return cellularOnlyButton_; }
    [[nodiscard]] QPushButton* sleepOnButton() const { return sleepOnButton_; }
    [[nodiscard]] QPushButton* sleepOffButton() const { return sleepOffButton_; }
    [[nodiscard]] QPushButton* fwButton() const { return fwButton_; }

private:
    QPushButton* modbusOnlyButton_ = nullptr;
    QPushButton* cellularOnlyButton_ = nullptr;
    QPushButton* sleepOnButton_ = nullptr;
    QPushButton* sleepOffButton_ = nullptr;
    QPushButton* fwButton_ = nullptr;
    AppContext& ctx_;
};

}  // namespace nivo
