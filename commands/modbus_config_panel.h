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
    void onWriteConfig();

    [[nodiscard]] QString baudrateText() const;
    [[nodiscard]] QString frameText() const;

    [[nodiscard]] QLineEdit* slaveEntry() const {
        return slaveEntry_;
    }  // bound to Field::slaveAddr
    [[nodiscard]] QComboBox* baudRateVar() const {
        return baudRateVar_;
    }  // option menu, starts at "19200"
    [[nodiscard]] QComboBox* frameVar() const {
        return frameVar_;
    }  // option menu, starts at "8-E-1"
    [[nodiscard]] QPushButton* writeConfigButton() const { return writeConfigButton_; }

private:
    QLineEdit* slaveEntry_ = nullptr;
    QComboBox* baudRateVar_ = nullptr;
    QComboBox* frameVar_ = nullptr;
    QPushButton* writeConfigButton_ = nullptr;
    AppContext& ctx_;
};

// The checks and the send of onWriteConfig, for any texts. Returns the open command dialog,
// or nullptr after an input error box (nothing sent).
CommandDialog* sendModbusConfig(AppContext& ctx, const QString& slaveAddress, const QString& baud,
                                const QString& frame);

}  // namespace nivo
