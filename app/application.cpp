#include "app/application.h"

#include <QAction>
#include <QObject>
#include <QPushButton>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "commands/device_settings_panel.h"
#include "commands/modbus_config_panel.h"
#include "commands/normalization_panel.h"
#include "connection/connection_dialog.h"
#include "connection/serial_ports.h"
#include "device/device_link.h"
#include "device/register_reads.h"
#include "measure/measurement_panel.h"
#include "ui/button_groups.h"
#include "ui/display_fields.h"
#include "ui/log_sink.h"
#include "ui/popups.h"
#include "ui/post_gate.h"
#include "ui/theme.h"
#include "values/values_panel.h"

namespace nivo {

Application::Application(AppOptions options) {
    applyLightTheme();

    // Program-wide state: placeholder link, slave ID 42, counters at 0, lamp gray.
    gui_target_ = std::make_unique<QObject>();
    gui_ = PostGate::create(gui_target_.get());
    link_ = std::make_shared<DeviceLink>();
    log_ = std::make_shared<LogSink>(gui_);
    popups_ = options.popups ? std::move(options.popups) : std::make_unique<MessageBoxPopups>();
    sv_ = std::make_unique<DisplayFields>();
    groups_ = std::make_unique<ButtonGroups>();
    reader_ = std::make_unique<DeviceReader>(link_, log_);
    reader_->setCountersListener([sv = sv_.get()](const Counters& c) {
        sv->set(Field::tries, QString::number(c.tries));
        sv->set(Field::failures, QString::number(c.failures));
        sv->set(Field::success, QString::number(c.success));
    });

    // Dialogs are parented to the window or a dialog and their timers use them as context, so
    // a destroyed dialog takes its pending callbacks with it.

    window_ = std::make_unique<MainWindow>();
    connection_ = std::make_unique<ConnectionState>(*window_, *groups_, link_);

    std::shared_ptr<const Clock> clock =
        options.clock ? options.clock : std::make_shared<SteadyClock>();
    PortLister lister = options.port_lister ? options.port_lister : PortLister(systemSerialPorts);
    ctx_ = std::unique_ptr<AppContext>(new AppContext{*window_, *sv_, *popups_, *groups_,
                                                      *connection_, *reader_, link_, log_, clock,
                                                      gui_, std::move(lister), options.tunables});

    QObject::connect(window_->actConnect, &QAction::triggered,
                     [this] { connection_->on_connect(); });
    QObject::connect(window_->actReconnect, &QAction::triggered,
                     [this] { connection_->on_reconnect(); });
    QObject::connect(window_->actDisconnect, &QAction::triggered,
                     [this] { connection_->on_disconnect(); });
    QObject::connect(window_->splashButton, &QPushButton::clicked,
                     [this] { connection_->on_connect(); });
    connection_->setDialogOpener([this] { connect_dialog(*ctx_); });

    // Panels; each registers its grouped buttons as it builds them.
    measurement_ = new MeasurementPanel(*ctx_, window_.get());
    window_->setLeftPanel(0, measurement_);
    values_ = new ValuesPanel(*ctx_, window_.get());
    window_->setValuesPanel(values_);
    device_settings_ = new DeviceSettingsPanel(*ctx_, window_.get());
    window_->setLeftPanel(1, device_settings_);
    modbus_config_ = new ModbusConfigPanel(*ctx_, window_.get());
    window_->setLeftPanel(2, modbus_config_);
    normalization_ = new NormalizationPanel(*ctx_, window_.get());
    window_->setLeftPanel(3, normalization_);

    log_->attach(window_->logBox);
    window_->fitOpeningSize();

    groups_->buttons_disable(true, Group::All);
}

Application::~Application() {
    // Workers may still hold the link and the log sink; stop delivering their posts first.
    gui_->close();
    window_.reset();
}

}  // namespace nivo
