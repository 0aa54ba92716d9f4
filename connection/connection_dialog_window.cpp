/*
 * Builds the connection dialog and turns its fields into an open Modbus client. Both panels exist
 * from the start, and toggleType decides which one can be used. Connecting reads the fields, makes
 * a client and opens it; on failure a popup appears and the dialog stays, on success
 * completeConnection hands the client to the link and destroys the dialog. A scan opens a client
 * of its own and gives it to a progress window, which writes what it finds into the slave ID
 * field. Button clicks reach these handlers through the event queue, so a handler can end the
 * dialog's life.
 */
#include "connection/connection_dialog_window.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "connection/dialog_teardown.h"
#include "connection/port_texts.h"
#include "connection/scan_window.h"
#include "connection/slave_scan.h"
#include "core/input/tcp_fields.h"
#include "core/input/whole_number.h"
#include "core/link/device_link.h"
#include "core/link/link_settings.h"
#include "core/link/link_texts.h"
#include "core/link/scan_worker.h"
#include "modbus/client.h"
#include "station/register_map.h"
#include "ui/app_context.h"
#include "ui/connection_events.h"
#include "ui/log_sink.h"
#include "ui/popups.h"
#include "ui/widgets/grid_cell.h"
#include "ui/widgets/serial_choices.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kSlaveIdWidth = 80;
constexpr int kPortBoxWidth = 300;
constexpr int kMenuWidth = 120;
constexpr int kIpWidth = 160;
constexpr int kShortEntryWidth = 80;
constexpr int kOuterX = 10;
constexpr int kPanelX = 6;
constexpr int kRowY = 2;     // above and below each entry row of a sub-panel
constexpr int kButtonY = 8;  // above and below a sub-panel's connect button

const QString kErrorTitle = QStringLiteral("Error");
const QString kInvalidScanPort = QStringLiteral("Please select a valid COM port first.");
const QString kScanOpenFailed = QString::fromUtf8(scan::kOpenFailedText);

QString serialOpenFailed(const QString& device) {
    return couldNotConnectText(device, true, QStringLiteral("\n"));
}

QString tcpOpenFailed(const QString& ip, const QString& portText) {
    return couldNotConnectText(ip + QLatin1Char(':') + portText, false, {});
}

// What the user typed, made safe for one line of the log.
QString forLog(const QString& typed) {
    return QString::fromStdString(printableForLog(typed.toStdString()));
}

// "9600" gives 9600; text that doesn't parse, or parses without a value, gives the station's
// default baud rate instead of an error.
int baudFromText(const QString& text) {
    const std::optional<WholeNumber> n = parseWholeNumber(text.toStdString());
    return n && n->value ? static_cast<int>(*n->value) : station::kDefaultBaud;
}

QLabel* caption(QWidget* parent, const QString& text) {
    return new QLabel(text, parent);
}

// A framed sub-panel of the dialog: its bold title across the three columns of row 0; the rows
// below carry their own spacing.
QGridLayout* makeSubPanel(QWidget* parent, const QString& titleText) {
    constexpr int kTitleAbove = 6;
    constexpr int kTitleBelow = 2;
    QFrame* panel = makePanelFrame(parent);
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(0);
    QLabel* title = caption(panel, titleText);
    title->setFont(fontBold());
    placeInGrid(g, title, 0, 0, CellSpacing{kPanelX, kPanelX, kTitleAbove, kTitleBelow},
                Qt::AlignLeft, CellSpan{1, 3});
    return g;
}

// The fixed size keeps the grid from stretching the field when its cell is wider or taller.
QLineEdit* entry(QWidget* parent, const QString& text, int width) {
    auto* e = new QLineEdit(text, parent);
    e->setFixedWidth(width);
    e->setFixedHeight(kEntryHeight);
    return e;
}

// The link gets the open client, the log its line, the dialog goes, and only then does the main
// window change: nothing of the dialog is touched after it is destroyed.
void completeConnection(ConnectionDialog* dialog, AppContext& ctx,
                        std::shared_ptr<modbus::ModbusClient> client, ClientSettings settings,
                        const QString& slaveId, const QString& logLine) {
    // The client is already open when it gets here, so the link's previous client is replaced only
    // after a new connection has succeeded.
    ctx.link->replace(std::move(client), slaveId.toStdString(), std::move(settings));
    ctx.log->write(logLine);
    safeDestroyDialog(dialog);
    // Still valid after the dialog is gone: ctx refers to the application's context itself, not to
    // the dialog's member. The strings passed in must likewise belong to the caller and not to the
    // dialog.
    ctx.connection.onConnected();
}

}  // namespace

// The ports are stored before the panels are built because buildSerialPanel fills its list from
// them.
ConnectionDialog::ConnectionDialog(AppContext& ctx, UsablePorts ports, QWidget* parent)
    : QDialog(parent), ctx_(ctx), ports_(std::move(ports)) {
    setWindowTitle(kDialogTitle);
    setFixedSize(kDialogWidth, kDialogHeight);
    setWindowModality(Qt::ApplicationModal);  // holds the input grab while it is up
    // Closing deletes the dialog, so it has to be created with new and callers should hold it in a
    // QPointer if they use it later.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    constexpr int kRow0Y = 6;
    constexpr int kRow1Y = 4;
    constexpr int kPanelY = 4;
    placeInGrid(grid, caption(this, QStringLiteral("Connection Type:")), 0, 0,
                spacing(kOuterX, kRow0Y), Qt::AlignLeft);
    typeMenu_ = makeOptionMenu(this, {kTypeSerial, kTypeTcp}, kTypeSerial);
    // textActivated fires for a choice made by the user, not for setCurrentText. Code that changes
    // the type itself, such as preset, therefore has to call toggleType as well.
    connect(typeMenu_, &QComboBox::textActivated, this, &ConnectionDialog::toggleType);
    placeInGrid(grid, typeMenu_, 0, 1, spacing(kOuterX, kRow0Y), {}, CellSpan{1, 2});

    placeInGrid(grid, caption(this, QStringLiteral("NIVO Slave ID:")), 1, 0,
                spacing(kOuterX, kRow1Y), Qt::AlignLeft);
    slaveIdEntry_ = entry(this, kDefaultSlaveIdText, kSlaveIdWidth);
    placeInGrid(grid, slaveIdEntry_, 1, 1, spacing(kOuterX, kRow1Y), Qt::AlignLeft);
    // Clicks are delivered queued: a handler may destroy the dialog, which must not happen
    // inside the button's own mouse event.
    scanButton_ = makeButton(this, QString::fromUtf8("Scan for Slave ID  \U0001F50D"), [this] {
        QMetaObject::invokeMethod(
            this, [this] { doScan(); }, Qt::QueuedConnection);
    });
    placeInGrid(grid, scanButton_, 1, 2, CellSpacing{0, kOuterX, kRow1Y, kRow1Y}, Qt::AlignLeft);

    placeInGrid(grid, buildSerialPanel(), 2, 0, spacing(kOuterX, kPanelY), Qt::AlignVCenter,
                CellSpan{1, 3});
    placeInGrid(grid, buildTcpPanel(), 3, 0, spacing(kOuterX, kPanelY), Qt::AlignVCenter,
                CellSpan{1, 3});
    // Spare room stays right of and below the rows.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);

    // Must come last: it enables and disables widgets of both panels, which are null until the two
    // build methods have run.
    toggleType(kTypeSerial);
}

ConnectionDialog::~ConnectionDialog() {
    // The progress window is a child and goes with the dialog, which cancels its scan; it must
    // not call back into this half-destroyed dialog on its way.
    if (scanWindow_) disconnect(scanWindow_, nullptr, this, nullptr);
}

QWidget* ConnectionDialog::buildSerialPanel() {
    QGridLayout* g = makeSubPanel(this, QStringLiteral("Serial Connection"));
    // makeSubPanel installs the grid on the framed panel, so the grid's parent widget is that
    // frame. It becomes the parent of the panel's widgets and is what the caller places in the
    // dialog.
    QWidget* panel = g->parentWidget();

    // Captions take no vertical spacing of their own; the field beside them sets the row height.
    // Two neighbouring rows end up 4 px apart, 2 below one field and 2 above the next.
    placeInGrid(g, caption(panel, QStringLiteral("COM Port:")), 1, 0, spacing(kPanelX, 0),
                Qt::AlignLeft);
    portBox_ = new QComboBox(panel);
    portBox_->setEditable(true);
    portBox_->addItems(ports_.portsDesc);
    // front() may not be called on an empty list, so without ports the box starts with empty text.
    portBox_->setCurrentText(ports_.portsDesc.isEmpty() ? QString() : ports_.portsDesc.front());
    portBox_->setFixedWidth(kPortBoxWidth);
    placeInGrid(g, portBox_, 1, 1, spacing(kPanelX, kRowY), Qt::AlignCenter, CellSpan{1, 2});

    placeInGrid(g, caption(panel, QStringLiteral("Baud Rate:")), 2, 0, spacing(kPanelX, 0),
                Qt::AlignLeft);
    baudMenu_ = makeOptionMenu(panel, baudTexts(), defaultBaudText(), kMenuWidth);
    placeInGrid(g, baudMenu_, 2, 1, spacing(kPanelX, kRowY), Qt::AlignLeft);

    placeInGrid(g, caption(panel, QStringLiteral("Frame Config:")), 3, 0, spacing(kPanelX, 0),
                Qt::AlignLeft);
    frameMenu_ = makeOptionMenu(panel, frameTexts(), defaultFrameText(), kMenuWidth);
    placeInGrid(g, frameMenu_, 3, 1, spacing(kPanelX, kRowY), Qt::AlignLeft);

    // The queued call is bound to the dialog: if a first click connects and destroys it, a second
    // click still waiting in the queue is dropped instead of running on a deleted object.
    serialButton_ = makeButton(panel, QString::fromUtf8("Connect Serial  \U0001F50C"), [this] {
        QMetaObject::invokeMethod(
            this, [this] { doSerial(); }, Qt::QueuedConnection);
    });
    placeInGrid(g, serialButton_, 4, 0, spacing(kPanelX, kButtonY), Qt::AlignCenter,
                CellSpan{1, 3});
    // The empty fourth column takes the spare width, which keeps the captions and fields together
    // on the left.
    g->setColumnStretch(3, 1);
    return panel;
}

QWidget* ConnectionDialog::buildTcpPanel() {
    QGridLayout* g = makeSubPanel(this, QStringLiteral("Remote Modbus Server"));
    QWidget* panel = g->parentWidget();

    placeInGrid(g, caption(panel, QStringLiteral("IP Address:")), 1, 0, spacing(kPanelX, 0),
                Qt::AlignLeft);
    ipEntry_ = entry(panel, kDefaultIpText, kIpWidth);
    placeInGrid(g, ipEntry_, 1, 1, spacing(kPanelX, kRowY), Qt::AlignCenter);

    placeInGrid(g, caption(panel, QStringLiteral("Server Port:")), 2, 0, spacing(kPanelX, 0),
                Qt::AlignLeft);
    serverPortEntry_ = entry(panel, kDefaultServerPortText, kShortEntryWidth);
    placeInGrid(g, serverPortEntry_, 2, 1, spacing(kPanelX, kRowY), Qt::AlignCenter);

    placeInGrid(g, caption(panel, QStringLiteral("Timeout (sec):")), 3, 0, spacing(kPanelX, 0),
                Qt::AlignLeft);
    timeoutEntry_ = entry(panel, kDefaultTimeoutText, kShortEntryWidth);
    placeInGrid(g, timeoutEntry_, 3, 1, spacing(kPanelX, kRowY), Qt::AlignCenter);

    tcpButton_ = makeButton(panel, QString::fromUtf8("Connect TCP/IP  \U0001F310"), [this] {
        QMetaObject::invokeMethod(
            this, [this] { doTcp(); }, Qt::QueuedConnection);
    });
    placeInGrid(g, tcpButton_, 4, 0, spacing(kPanelX, kButtonY), Qt::AlignCenter, CellSpan{1, 3});
    g->setColumnStretch(3, 1);
    return panel;
}

void ConnectionDialog::setConnectButton(QPushButton* button, bool enabled) {
    setButtonActive(button, enabled, kConnectColor, kConnectHover);
}

void ConnectionDialog::setTcpEntriesEnabled(bool enabled) {
    ipEntry_->setEnabled(enabled);
    serverPortEntry_->setEnabled(enabled);
    timeoutEntry_->setEnabled(enabled);
}

// Call it after construction; it overwrites what the fields hold at that moment.
void ConnectionDialog::preset(const ConnectionPreset& preset) {
    typeMenu_->setCurrentText(kTypeSerial);
    toggleType(kTypeSerial);
    // portsCom and portsDesc run in parallel: a device found at index 1 is shown by the
    // description at index 1. A device that isn't in the list gives -1 and leaves the port box as
    // it was.
    const qsizetype port = ports_.portsCom.indexOf(preset.device);
    if (port >= 0) portBox_->setCurrentText(ports_.portsDesc.at(port));
    baudMenu_->setCurrentText(QString::number(preset.baud));
    frameMenu_->setCurrentText(preset.frame);
    slaveIdEntry_->setText(QString::number(preset.slaveId));
}

// Switches which panel can be used without clearing any field, so text typed for one type is still
// there after switching back. The slave ID, the scan button and the baud and frame menus stay as
// they are. A choice that matches neither type changes nothing.
void ConnectionDialog::toggleType(const QString& choice) {
    if (choice == kTypeSerial) {
        setTcpEntriesEnabled(false);
        setConnectButton(tcpButton_, false);
        portBox_->setEnabled(true);
        // Without a usable port the serial button stays inactive even while its panel is selected.
        setConnectButton(serialButton_, !ports_.empty());
        return;
    }
    if (choice == kTypeTcp) {
        portBox_->setEnabled(false);
        setConnectButton(serialButton_, false);
        setTcpEntriesEnabled(true);
        setConnectButton(tcpButton_, true);
    }
}

void ConnectionDialog::doSerial() {
    // The box is editable, so its text may name no known port; deviceFor maps it back to a device
    // or returns nothing.
    const std::optional<QString> device = ports_.deviceFor(portBox_->currentText());
    if (!device) {
        ctx_.popups.showPopup(this, kErrorTitle, kSelectValidPortText);
        return;
    }
    const QString baud = baudMenu_->currentText();
    const QString frame = frameMenu_->currentText();
    const modbus::SerialSettings settings =
        linkSerialSettings(device->toStdString(), baudFromText(baud), frame.toStdString(),
                           ctx_.tunables.serialResponseTimeout);
    std::shared_ptr<modbus::ModbusClient> client = modbus::makeSerialClient(settings);
    // On failure the client is released on return, and neither the link nor the dialog has
    // changed, so the user can correct the fields and try again.
    if (!client->open()) {
        ctx_.popups.showPopup(this, kErrorTitle, serialOpenFailed(*device));
        return;
    }
    // Copied into a local because completeConnection destroys the field it came from while the
    // text is still in use.
    const QString slaveId = slaveIdEntry_->text();
    // All values go into one arg() call, which replaces the markers in a single pass: a slave ID
    // typed as "%1" stays literal. The link receives the slave ID as typed; forLog applies to the
    // log line.
    const QString line = QStringLiteral("Connected: %1 | Baud: %2 | Frame: %3 | Slave ID: %4")
                             .arg(*device, baud, frame, forLog(slaveId));
    completeConnection(this, ctx_, std::move(client), settings, slaveId, line);
}

void ConnectionDialog::doTcp() {
    const QString ip = ipEntry_->text();
    const QString portText = serverPortEntry_->text();
    const CheckedTcpFields fields = checkTcpFields(portText, timeoutEntry_->text());
    // Text that isn't a whole number ends the attempt without a popup and leaves the dialog open.
    if (fields.verdict == FieldVerdict::NotWholeNumber) return;
    // A number out of range is reported like a failed open, but no client is created for it.
    if (fields.verdict == FieldVerdict::OutOfRange) {
        ctx_.popups.showPopup(this, kErrorTitle, tcpOpenFailed(ip, portText));
        return;
    }
    const modbus::TcpSettings settings = linkTcpSettings(
        ip.toStdString(), fields.port, Seconds(fields.timeoutS), ctx_.tunables.tcpRetries);
    std::shared_ptr<modbus::ModbusClient> client = modbus::makeTcpClient(settings);
    if (!client->open()) {
        ctx_.popups.showPopup(this, kErrorTitle, tcpOpenFailed(ip, portText));
        return;
    }
    const QString slaveId = slaveIdEntry_->text();
    const QString line = QStringLiteral("Connected: TCP/IP %1:%2 | Slave ID: %3")
                             .arg(forLog(ip), forLog(portText), forLog(slaveId));
    completeConnection(this, ctx_, std::move(client), settings, slaveId, line);
}

// Scans with the fields of the selected connection type. It doesn't touch the application's link:
// the client made here belongs to the scan.
void ConnectionDialog::doScan() {
    // The QPointer becomes null once the progress window is destroyed, which is what allows the
    // next scan.
    if (scanWindow_) return;  // one scan at a time
    std::unique_ptr<modbus::ModbusClient> client;
    QString description;
    if (typeMenu_->currentText() == kTypeSerial) {
        const std::optional<QString> device = ports_.deviceFor(portBox_->currentText());
        if (!device) {
            ctx_.popups.showPopup(this, kErrorTitle, kInvalidScanPort);
            return;
        }
        const QString baud = baudMenu_->currentText();
        client = modbus::makeSerialClient(
            scanSerialSettings(*device, baud, frameMenu_->currentText(), ctx_.tunables));
        description = serialScanDescription(*device, baud);
    } else {
        const QString ip = ipEntry_->text();
        const QString portText = serverPortEntry_->text();
        const TcpScanSettings tcp = scanTcpSettings(ip, portText, ctx_.tunables);
        if (!tcp.portIsNumber) return;
        // An out-of-range port leaves the client null, so the check below shows the same popup as
        // for a port that can't be opened.
        if (tcp.portInRange) client = modbus::makeTcpClient(tcp.settings);
        description = tcpScanDescription(ip, portText);
    }
    // Both types are opened here. The null test has to come first, as the TCP branch may have made
    // no client.
    if (!client || !client->open()) {
        ctx_.popups.showPopup(this, kErrorTitle, kScanOpenFailed);
        return;
    }
    // The callback holds its own guarded pointer to the field, so a result arriving after the
    // field is gone is ignored.
    QPointer<QLineEdit> field = slaveIdEntry_;
    scanWindow_ = startSlaveScan(ctx_, this, std::move(client), description, [field](int a) {
        if (field) field->setText(QString::number(a));
    });
    // The dialog takes the input grab back once the progress window is gone.
    connect(scanWindow_, &QObject::destroyed, this, [this] {
        // A dialog that is already hidden, as when it is closing together with its scan, must not
        // be brought to the front.
        if (!isVisible()) return;
        raise();
        activateWindow();
    });
}

ScanWindow* ConnectionDialog::scanWindow() const {
    return scanWindow_;
}

// safeDestroyDialog hides and deletes the dialog without passing through here; on that path the
// progress window goes as a child of the dialog.
void ConnectionDialog::done(int result) {
    // Closing the dialog mid-scan ends the scan as "Cancel" does.
    if (scanWindow_) scanWindow_->close();
    // Comes after the scan window is closed, because this call hides the dialog and leads to its
    // deletion.
    QDialog::done(result);
}

}  // namespace nivo
