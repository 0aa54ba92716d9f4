#pragma once
// The Modbus configuration panel: the station's own slave address, baud rate and frame.
// Thread: GUI thread only.
#include <QFrame>

namespace nivo {

struct AppContext;

class ModbusConfigPanel : public QFrame {
    Q_OBJECT
public:
    ModbusConfigPanel(AppContext& ctx, QWidget* parent);

private:
    AppContext& ctx_;
};

}  // namespace nivo
