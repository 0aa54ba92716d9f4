#pragma once
// The device settings panel: communication mode, night sleep, firmware version.
// Thread: GUI thread only.
#include <QFrame>

namespace nivo {

struct AppContext;

class DeviceSettingsPanel : public QFrame {
    Q_OBJECT
public:
    DeviceSettingsPanel(AppContext& ctx, QWidget* parent);

private:
    AppContext& ctx_;
};

}  // namespace nivo
