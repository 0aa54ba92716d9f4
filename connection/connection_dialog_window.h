#pragma once
// The connection dialog's window: connection type, slave ID with its scan, the serial panel and
// the TCP panel, and the handlers behind them (toggleType, doSerial, doTcp, doScan).
// Thread: GUI thread only.
#include <QDialog>
#include <QPointer>

#include "connection/connection_preset.h"
#include "connection/serial_ports.h"
#include "core/link/link_settings.h"
#include "ui/widgets/widgets.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace nivo {

struct AppContext;
class ScanWindow;

inline const QString kDialogTitle = QStringLiteral("Connect to Device");
inline constexpr int kDialogWidth = 500;
inline constexpr int kDialogHeight = 560;
inline const QString kTypeSerial = QStringLiteral("Serial Connection");
inline const QString kTypeTcp = QStringLiteral("Modbus TCP/IP");
inline const QString kDefaultSlaveIdText = QStringLiteral("42");
// Only prefilled text; nothing connects to it unless the user presses "Connect TCP/IP".
inline const QString kDefaultIpText = QStringLiteral("192.168.1.100");
inline const QString kDefaultServerPortText = QStringLiteral("502");
inline const QString kDefaultTimeoutText = QString::number(kDefaultTcpTimeoutS);
inline const QColor kConnectColor = paletteColor(palette::kGoGreen);
inline const QColor kConnectHover = paletteColor(palette::kGoGreenHover);

class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    // `ports` are the usable ports found just before; the dialog is modal over `parent` and is
    // destroyed when it closes.
    ConnectionDialog(AppContext& ctx, UsablePorts ports, QWidget* parent);
    ~ConnectionDialog() override;

    // Fills the serial fields and the slave ID as if the user had chosen them: serial
    // connection, the preset's port (when offered), baud rate, frame and slave ID. Nothing is
    // sent; the user still presses "Connect Serial".
    void preset(const ConnectionPreset& preset);

    void toggleType(const QString& choice);
    // These two may destroy the dialog (on success); nothing of it may be used after they
    // return unless a QPointer says it is still there.
    void doSerial();
    void doTcp();
    void doScan();

    // Closing the dialog, by the window manager or Escape, also ends a scan in progress.
    void done(int result) override;

    [[nodiscard]] const UsablePorts& ports() const { return ports_; }
    [[nodiscard]] ScanWindow* scanWindow() const;

    [[nodiscard]] QComboBox* typeMenu() const { return typeMenu_; }
    [[nodiscard]] QLineEdit* slaveIdEntry() const { return slaveIdEntry_; }
    [[nodiscard]] QPushButton* scanButton() const { return scanButton_; }
    [[nodiscard]] QComboBox* portBox() const {
        return portBox_;
    }  // editable: the user may type anything
    [[nodiscard]] QComboBox* baudMenu() const { return baudMenu_; }
    [[nodiscard]] QComboBox* frameMenu() const { return frameMenu_; }
    [[nodiscard]] QPushButton* serialButton() const { return serialButton_; }
    [[nodiscard]] QLineEdit* ipEntry() const { return ipEntry_; }
    [[nodiscard]] QLineEdit* serverPortEntry() const { return serverPortEntry_; }
    [[nodiscard]] QLineEdit* timeoutEntry() const { return timeoutEntry_; }
    [[nodiscard]] QPushButton* tcpButton() const { return tcpButton_; }

private:
    QComboBox* typeMenu_ = nullptr;
    QLineEdit* slaveIdEntry_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QComboBox* portBox_ = nullptr;
    QComboBox* baudMenu_ = nullptr;
    QComboBox* frameMenu_ = nullptr;
    QPushButton* serialButton_ = nullptr;
    QLineEdit* ipEntry_ = nullptr;
    QLineEdit* serverPortEntry_ = nullptr;
    QLineEdit* timeoutEntry_ = nullptr;
    QPushButton* tcpButton_ = nullptr;
    QWidget* buildSerialPanel();
    QWidget* buildTcpPanel();
    // The serial or the TCP "Connect" button, green when it can be used, gray when not.
    static void setConnectButton(QPushButton* button, bool enabled);
    void setTcpEntriesEnabled(bool enabled);

    AppContext& ctx_;
    UsablePorts ports_;
    QPointer<ScanWindow> scanWindow_;
};

}  // namespace nivo
