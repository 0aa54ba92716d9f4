/*
 * Builds the form for the station's serial settings and sends it as one command. A click collects
 * the address from the display fields and the other two texts from the menus, then passes all
 * three to sendModbusConfig. That function checks them together and either shows the input error
 * or hands the finished command to sendCommand. It takes plain texts, so it does not depend on the
 * panel's widgets.
 */
#include "commands/modbus_config_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/command_writer.h"
#include "commands/panel_labels.h"
#include "core/input/modbus_config_input.h"
#include "ui/app_context.h"
#include "ui/button_groups.h"
#include "ui/display_fields.h"
#include "ui/popups.h"
#include "ui/widgets/serial_choices.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kSpareColumn = 3;  // right of the last used column
constexpr int kLabelWidth = 120;
constexpr int kSlaveEntryWidth = 80;
constexpr int kMenuWidth = 110;
constexpr int kWriteButtonWidth = 170;

constexpr CellSpacing kLabelSpacing = spacing(8, 0);
constexpr CellSpacing kFieldSpacing = spacing(4, 2);

QComboBox* makeConfigMenu(QWidget* parent, const QStringList& items, const QString& start) {
    QComboBox* menu = makeOptionMenu(parent, items, start, kMenuWidth);
    menu->setFont(fontNorm());
    return menu;
}

}  // namespace

ModbusConfigPanel::ModbusConfigPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
    QGridLayout* grid = makePanelGrid(this, kSpareColumn);
    QWidget* frame = grid->parentWidget();

    // The span {1, 3} stretches the caption over the label, field and button columns, so its long
    // text does not have to fit in the label column.
    placeInGrid(grid, makeCaption(frame, QStringLiteral("Write Device Modbus Config")), 0, 0,
                kCaptionSpacing, Qt::AlignLeft, {1, 3});
    const QStringList captions{QStringLiteral("Slave Address"), QStringLiteral("Baud Rate"),
                               QStringLiteral("Frame Config")};
    // Row 0 holds the caption, so label i goes in row i + 1: "Slave Address" (i = 0) in row 1 and
    // "Frame Config" (i = 2) in row 3. The fields below use fixed rows 1 to 3, so a change in the
    // order of the captions must be matched there.
    for (int i = 0; i < captions.size(); ++i) {
        placeInGrid(grid, makeFieldLabel(frame, captions[i], kLabelWidth), i + 1, 0, kLabelSpacing,
                    Qt::AlignLeft);
    }

    slaveEntry_ = new QLineEdit(frame);
    slaveEntry_->setFixedSize(kSlaveEntryWidth, kEntryHeight);
    slaveEntry_->setFont(fontNorm());
    // onWriteConfig reads the address by this key and not from the widget, so without the binding
    // the typed text would not reach it.
    ctx_.fields.bind(slaveEntry_, Field::slaveAddr);
    placeInGrid(grid, slaveEntry_, 1, 1, kFieldSpacing, Qt::AlignCenter);

    baudRateVar_ = makeConfigMenu(frame, baudTexts(), defaultBaudText());
    placeInGrid(grid, baudRateVar_, 2, 1, kFieldSpacing, Qt::AlignCenter);

    frameVar_ = makeConfigMenu(frame, frameTexts(), defaultFrameText());
    placeInGrid(grid, frameVar_, 3, 1, kFieldSpacing, Qt::AlignCenter);

    writeConfigButton_ = makeButton(
        frame, QStringLiteral("Write Config to Device"), [this] { onWriteConfig(); },
        kWriteButtonWidth);
    ctx_.groups.addSettings(writeConfigButton_, kThemeBlue, kThemeBlueHover);
    // The button shares row 3 with the frame menu. As the last row it gets 8 px below.
    placeInGrid(grid, writeConfigButton_, 3, 2, CellSpacing{6, 6, 2, 8}, Qt::AlignCenter);
}

QString ModbusConfigPanel::baudrateText() const {
    return baudRateVar_->currentText();
}
QString ModbusConfigPanel::frameText() const {
    return frameVar_->currentText();
}

void ModbusConfigPanel::onWriteConfig() {
    (void)sendModbusConfig(ctx_, ctx_.fields.get(Field::slaveAddr), baudrateText(), frameText());
}

CommandDialog* sendModbusConfig(AppContext& ctx, const QString& slaveAddress, const QString& baud,
                                const QString& frame) {
    const auto checked = modbusConfigFromInput(slaveAddress, baud, frame);
    if (const auto* err = std::get_if<InputError>(&checked)) {
        ctx.popups.showPopup(&ctx.window, err->title, err->message);
        return nullptr;
    }
    // std::get throws if the variant holds an InputError, so the branch above has to return first.
    return sendCommand(ctx, std::get<station::Command>(checked));
}

}  // namespace nivo
