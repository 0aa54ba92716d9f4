/*
 * Lays out four command buttons and a firmware query on one grid, and registers each button with
 * the settings group. A command button goes through sendCommand, so its work runs on a worker
 * behind the command dialog. The firmware button instead reads directly through ctx_.reader and
 * shows the outcome in a popup as soon as the call returns.
 */
#include "commands/device_settings_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/command_writer.h"
#include "commands/panel_labels.h"
#include "core/link/link_texts.h"
#include "core/link/register_reads.h"
#include "ui/app_context.h"
#include "ui/button_groups.h"
#include "ui/log_sink.h"
#include "ui/popups.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kSpareColumn = 2;  // right of the last used column
const QColor kModbusOnlyColor{0xFF, 0x8C, 0x00};
const QColor kModbusOnlyHover{0xCC, 0x70, 0x00};
const QColor kCellularOnlyColor{0x00, 0xBC, 0xD4};
const QColor kCellularOnlyHover{0x00, 0x97, 0xA7};
const QColor kSleepOnColor{0x1a, 0x1a, 0x1a};
const QColor kSleepOnHover{0x33, 0x33, 0x33};
const QColor kSleepOffColor{0xFF, 0xFF, 0xFF};
const QColor kSleepOffHover{0xE0, 0xE0, 0xE0};
const QColor kSleepOffText{0x11, 0x11, 0x11};

const QString kFwTitle = QStringLiteral("Firmware Version");

// Buttons sit 8 px from the panel's outer edge and 2 px from the column between them.
CellSpacing buttonSpacing(int column, int below = 2) {
    // The values are left, right, top, bottom. Column 0 gives {8, 2, 2, 2} and column 1 gives {2,
    // 8, 2, 2}, so the 8 always faces outwards.
    return column == 0 ? CellSpacing{8, 2, 2, below} : CellSpacing{2, 8, 2, below};
}

}  // namespace

DeviceSettingsPanel::DeviceSettingsPanel(AppContext& ctx, QWidget* parent)
    : QFrame(parent), ctx_(ctx) {
    QGridLayout* grid = makePanelGrid(this, kSpareColumn);
    QWidget* frame = grid->parentWidget();

    placeInGrid(grid, makeCaption(frame, QStringLiteral("Device Settings")), 0, 0, kCaptionSpacing,
                Qt::AlignLeft, {1, 2});

    // The outer lambda may capture by reference because it is called only inside this constructor.
    // The click handler outlives the constructor, so it takes this and a copy of command.
    const auto commandButton = [&](const QString& text, station::CommandId command,
                                   const QColor& color, const QColor& hover,
                                   std::optional<QColor> textColor = std::nullopt) {
        QPushButton* b = makeButton(
            frame, text, [this, command] { sendCommand(ctx_, station::command(command)); },
            kButtonIconWidth, ButtonOptions{color, hover, textColor, fontButtonIcon(), {}});
        ctx_.groups.addSettings(b, color, hover);
        return b;
    };
    // fromUtf8 expects UTF-8 bytes, so these literals need a UTF-8 execution character set; with
    // another one the symbols would be garbled.
    modbusOnlyButton_ =
        commandButton(QString::fromUtf8("Enable Modbus-only Mode  \U0001F50C"),
                      station::CommandId::ModbusOnly, kModbusOnlyColor, kModbusOnlyHover);
    cellularOnlyButton_ =
        commandButton(QString::fromUtf8("Enable Cellular-only Mode  \U0001F4E1"),
                      station::CommandId::CellularOnly, kCellularOnlyColor, kCellularOnlyHover);
    sleepOnButton_ = commandButton(QString::fromUtf8("Enable Night-Sleep Mode  \U0001F319"),
                                   station::CommandId::NightSleepOn, kSleepOnColor, kSleepOnHover);
    // U+20E0 is a combining mark that is drawn over the character before it, so it must directly
    // follow the moon. This button alone passes a text colour, dark on its white background.
    sleepOffButton_ = commandButton(QString::fromUtf8("Disable Night-Sleep Mode  \U0001F319\u20E0"),
                                    station::CommandId::NightSleepOff, kSleepOffColor,
                                    kSleepOffHover, kSleepOffText);
    fwButton_ = makeButton(
        frame, QString::fromUtf8("Get FW Version  \U0001F50D"), [this] { onGetFw(); },
        kButtonIconWidth, ButtonOptions{{}, {}, {}, fontButtonIcon(), {}});
    ctx_.groups.addSettings(fwButton_, kThemeBlue, kThemeBlueHover);

    placeInGrid(grid, modbusOnlyButton_, 1, 0, buttonSpacing(0), Qt::AlignLeft);
    placeInGrid(grid, cellularOnlyButton_, 1, 1, buttonSpacing(1), Qt::AlignLeft);
    placeInGrid(grid, sleepOnButton_, 2, 0, buttonSpacing(0), Qt::AlignLeft);
    placeInGrid(grid, sleepOffButton_, 2, 1, buttonSpacing(1), Qt::AlignLeft);
    // The firmware button is the last row, so it passes 8 for the space below instead of the
    // default 2.
    placeInGrid(grid, fwButton_, 3, 0, buttonSpacing(0, 8), Qt::AlignLeft);
}

void DeviceSettingsPanel::onGetFw() {
    ctx_.log->write(kRetrievingFwText);
    // The conditions below run left to right, which matters: response is dereferenced only after
    // it is known to be present, and front() needs at least one register. A failed read, a missing
    // response and an empty register list all end in the same popup.
    const ReadOutcome read = ctx_.reader.readRegisters(ReadType::GetFwVersion);
    // An acknowledged read without a word can't come from the client; it is a failed read all
    // the same.
    if (!read.ok || !read.response || read.response->registers.empty()) {
        ctx_.popups.showPopup(&ctx_.window, kFwTitle, kOldFirmwareText);
        return;
    }
    ctx_.popups.showPopup(&ctx_.window, kFwTitle,
                          firmwareVersionText(read.response->registers.front()));
}

}  // namespace nivo
