#pragma once
// The Modbus configuration panel: the station's own slave address, baud rate and frame. The form
// is independent of the connection: writing it changes neither the link nor the slave ID.
// Thread: GUI thread only.
#include <QFrame>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace nivo {

struct AppContext;
class CommandDialog;

class ModbusConfigPanel : public QFrame {
    Q_OBJECT
public:
    ModbusConfigPanel(AppContext& ctx, QWidget* parent);

    // Checks the form and sends "Modbus Config"; a rejected input shows an "Input Error" box.
    void on_write_config();

    [[nodiscard]] QString baudrateText() const;
    [[nodiscard]] QString frameText() const;

    QLineEdit* slave_entry = nullptr;   // bound to sv slaveAddr
    QComboBox* baudrate_var = nullptr;  // option menu, starts at "19200"
    QComboBox* frame_var = nullptr;     // option menu, starts at "8-E-1"
    QPushButton* btn_write_config = nullptr;

private:
    AppContext& ctx_;
};

// The checks and the send of on_write_config, for any texts. Returns the open command dialog,
// or nullptr after an input error box (nothing sent).
CommandDialog* send_modbus_config(AppContext& ctx, const QString& slave_address,
                                  const QString& baud, const QString& frame);

}  // namespace nivo
