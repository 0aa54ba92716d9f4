#include "commands/modbus_config_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/command_writer.h"
#include "commands/panel_labels.h"
#include "device/modbus_config_input.h"
#include "ui/app_context.h"
#include "ui/button_groups.h"
#include "ui/display_fields.h"
#include "ui/popups.h"
#include "ui/serial_choices.h"
#include "ui/widgets.h"

namespace nivo {
namespace {

constexpr int kSpareColumn = 3;  // right of the last used column
constexpr int kLabelWidth = 120;
constexpr int kSlaveEntryWidth = 80;
constexpr int kMenuWidth = 110;
constexpr int kWriteButtonWidth = 170;

constexpr CellSpacing kLabelSpacing = spacing(8, 0);
constexpr CellSpacing kFieldSpacing = spacing(4, 2);

QComboBox* makeOptionMenu(QWidget* parent, const QStringList& items, const QString& start) {
    QComboBox* menu = make_option_menu(parent, items, start, kMenuWidth);
    menu->setFont(FONT_NORM());
    return menu;
}

}  // namespace

ModbusConfigPanel::ModbusConfigPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
    QGridLayout* grid = makePanelGrid(this, kSpareColumn);
    QWidget* frame = grid->parentWidget();

    placeInGrid(grid, makeCaption(frame, QStringLiteral("Write Device Modbus Config")), 0, 0,
                kCaptionSpacing, Qt::AlignLeft, {1, 3});
    const QStringList captions{QStringLiteral("Slave Address"), QStringLiteral("Baud Rate"),
                               QStringLiteral("Frame Config")};
    for (int i = 0; i < captions.size(); ++i) {
        placeInGrid(grid, makeFieldLabel(frame, captions[i], kLabelWidth), i + 1, 0, kLabelSpacing,
                    Qt::AlignLeft);
    }

    slave_entry = new QLineEdit(frame);
    slave_entry->setFixedSize(kSlaveEntryWidth, kEntryHeight);
    slave_entry->setFont(FONT_NORM());
    ctx_.sv.bind(slave_entry, Field::slaveAddr);
    placeInGrid(grid, slave_entry, 1, 1, kFieldSpacing, Qt::AlignCenter);

    baudrate_var = makeOptionMenu(frame, baudTexts(), defaultBaudText());
    placeInGrid(grid, baudrate_var, 2, 1, kFieldSpacing, Qt::AlignCenter);

    frame_var = makeOptionMenu(frame, frameTexts(), defaultFrameText());
    placeInGrid(grid, frame_var, 3, 1, kFieldSpacing, Qt::AlignCenter);

    btn_write_config = make_button(
        frame, QStringLiteral("Write Config to Device"), [this] { on_write_config(); },
        kWriteButtonWidth);
    ctx_.groups.addSettings(btn_write_config, kThemeBlue, kThemeBlueHover);
    placeInGrid(grid, btn_write_config, 3, 2, CellSpacing{6, 6, 2, 8}, Qt::AlignCenter);
}

QString ModbusConfigPanel::baudrateText() const {
    return baudrate_var->currentText();
}
QString ModbusConfigPanel::frameText() const {
    return frame_var->currentText();
}

void ModbusConfigPanel::on_write_config() {
    (void)send_modbus_config(ctx_, ctx_.sv.get(Field::slaveAddr), baudrateText(), frameText());
}

CommandDialog* send_modbus_config(AppContext& ctx, const QString& slave_address,
                                  const QString& baud, const QString& frame) {
    const auto checked = modbusConfigFromInput(slave_address, baud, frame);
    if (const auto* err = std::get_if<InputError>(&checked)) {
        ctx.popups.show_popup(&ctx.window, err->title, err->message);
        return nullptr;
    }
    return send_command(ctx, std::get<station::Command>(checked));
}

}  // namespace nivo
