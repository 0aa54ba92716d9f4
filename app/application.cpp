/*
 * Builds the main window, the state behind it and the wiring between them, and opens the tool
 * windows on demand. The constructor makes the traffic capture, link, log and reader first, then
 * the window, the connection state and the context, then the panels that work through that
 * context, then the Tools menu's entries. A measurement read goes from the reader to the recording
 * and on to the trend history, which has an existing trend window redraw. Connection changes reach
 * the report entry and the trend through state listeners. The open functions build their window
 * when there is none, then show and raise it.
 */
#include "app/application.h"

#include <QAction>
#include <QDateTime>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <chrono>
#include <utility>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "app/recording.h"
#include "commands/device_settings_panel.h"
#include "commands/modbus_config_panel.h"
#include "commands/normalization_panel.h"
#include "connection/connection_dialog.h"
#include "connection/find_station_window.h"
#include "connection/serial_ports.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "core/report/report_builder.h"
#include "core/report/report_texts.h"
#include "core/traffic/command_history.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_capture.h"
#include "measure/measurement_panel.h"
#include "modbus/traffic_observer.h"
#include "monitor/traffic_monitor_window.h"
#include "report/report_window.h"
#include "soiling/soiling_window.h"
#include "trend/trend_history.h"
#include "trend/trend_sample.h"
#include "trend/trend_window.h"
#include "ui/button_groups.h"
#include "ui/display_fields.h"
#include "ui/log_sink.h"
#include "ui/popups.h"
#include "ui/post_gate.h"
#include "ui/save_name.h"
#include "ui/widgets/theme.h"
#include "values/values_panel.h"

namespace nivo {

// Members are initialized in the order the class declares them, not the order written here:
// capture_ can take the other two because traffic_ and commands_ are declared before it.
Application::Application(AppOptions options)
    : traffic_(std::make_shared<TrafficBuffer>()),
      commands_(std::make_shared<CommandHistory>()),
      capture_(std::make_shared<TrafficCapture>(traffic_, commands_)) {
    applyLightTheme();
    // Capture runs whether the monitor is open or not, so it can show what led to a fault.
    modbus::setDefaultTrafficObserver(capture_);

    // Program-wide state: placeholder link, slave ID 42, counters at 0, lamp gray.
    guiTarget_ = std::make_unique<QObject>();
    gui_ = PostGate::create(guiTarget_.get());
    link_ = std::make_shared<DeviceLink>();
    log_ = std::make_shared<LogSink>(gui_);
    popups_ = options.popups ? std::move(options.popups) : std::make_unique<MessageBoxPopups>();
    saveFolders_ = std::make_unique<SaveFolders>(
        options.saveDialog ? std::move(options.saveDialog) : SaveChooser(systemSaveDialog));
    fields_ = std::make_unique<DisplayFields>();
    groups_ = std::make_unique<ButtonGroups>();
    reader_ = std::make_unique<DeviceReader>(link_, log_);
    // The raw pointer holds because fields_ is declared before reader_: members are destroyed in
    // reverse order, so the reader and this listener go before the fields.
    reader_->setCountersListener([fields = fields_.get()](const Counters& c) {
        fields->set(Field::tries, QString::number(c.tries));
        fields->set(Field::failures, QString::number(c.failures));
        fields->set(Field::success, QString::number(c.success));
    });

    // Dialogs are parented to the window or a dialog and their timers use them as context, so
    // a destroyed dialog takes its pending callbacks with it.

    window_ = std::make_unique<MainWindow>();
    connection_ = std::make_unique<ConnectionState>(*window_, *groups_, link_);

    std::shared_ptr<const Clock> clock =
        options.clock ? options.clock : std::make_shared<SteadyClock>();
    PortLister lister = options.portLister ? options.portLister : PortLister(systemSerialPorts);
    // The panels and several tool windows reach the program through this context, so what it
    // refers to must exist before this line, and whatever takes *ctx_ must be built after it.
    ctx_ = std::unique_ptr<AppContext>(new AppContext{*window_, *fields_, *popups_, *groups_,
                                                      *connection_, *reader_, link_, log_, clock,
                                                      gui_, std::move(lister), options.tunables});

    QObject::connect(window_->actConnect(), &QAction::triggered,
                     [this] { connection_->onConnect(); });
    QObject::connect(window_->actReconnect(), &QAction::triggered,
                     [this] { connection_->onReconnect(); });
    QObject::connect(window_->actDisconnect(), &QAction::triggered,
                     [this] { connection_->onDisconnect(); });
    QObject::connect(window_->splashButton(), &QPushButton::clicked,
                     [this] { connection_->onConnect(); });
    // The exchange empties nextPreset_ as it hands it over, so a found station fills in one dialog
    // only: the next plain File → Connect gets std::nullopt.
    connection_->setDialogOpener(
        [this] { connectDialog(*ctx_, std::exchange(nextPreset_, std::nullopt)); });

    // Panels; each registers its grouped buttons as it builds them.
    measurement_ = new MeasurementPanel(*ctx_, window_.get());
    window_->setLeftPanel(0, measurement_);
    values_ = new ValuesPanel(*ctx_, window_.get());
    window_->setValuesPanel(values_);
    deviceSettings_ = new DeviceSettingsPanel(*ctx_, window_.get());
    window_->setLeftPanel(1, deviceSettings_);
    modbusConfig_ = new ModbusConfigPanel(*ctx_, window_.get());
    window_->setLeftPanel(2, modbusConfig_);
    normalization_ = new NormalizationPanel(*ctx_, window_.get());
    window_->setLeftPanel(3, normalization_);

    auto* monitorAction = window_->toolsMenu()->addAction(QStringLiteral("Traffic Monitor"));
    monitorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    QObject::connect(monitorAction, &QAction::triggered, [this] { openTrafficMonitor(); });

    // The order sets the order of the Tools menu, and wireSoilingSummary() connects to recording_,
    // which wireReadingsOverTime() creates.
    wireReadingsOverTime();
    wireFindStation();
    wireSoilingSummary();

    log_->attach(window_->logBox());
    // Needs all panels in place, because the opening size is worked out from their width hints.
    window_->fitOpeningSize();

    // Comes after the panels have registered their buttons, so that the call reaches them. They
    // stay disabled until ConnectionState::onConnected() enables the groups.
    groups_->buttonsDisable(/*disable=*/true, Group::All);
}

void Application::wireReadingsOverTime() {
    trendHistory_ = std::make_unique<TrendHistory>();
    // The two windows first, then the recording's pair of entries.
    QAction* trend = window_->toolsMenu()->addAction(QStringLiteral("Trend"));
    trend->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    QObject::connect(trend, &QAction::triggered, [this] { (void)openTrend(); });
    wireReport();
    window_->toolsMenu()->addSeparator();
    recording_ = new Recording(*window_, *window_->toolsMenu(), *popups_, log_);
    recording_->setSaveOffer(saveOffer());
    // The history collects points whether or not the trend was ever opened; trendWindow_ is null
    // until openTrend() builds it.
    trendHistory_->setListener([this] {
        if (trendWindow_ != nullptr) trendWindow_->scheduleRedraw();
    });
    // Each connection's reads are a curve of their own, named by the connection.
    connection_->addStateListener([this](bool connected) {
        if (!connected) return;
        trendHistory_->beginConnection(
            report::connectionText(report::connectionSummary(link_->settings(), link_->slaveId())));
    });
    // One time stamp per read for the file and the trend; the row is written before the values
    // panel shows the read.
    reader_->setMeasurementListener([this](const MeasurementRead& read) {
        const QDateTime now = QDateTime::currentDateTime();
        recording_->onRead(now, read);
        // The scan rate can change between reads, so it is passed on afresh with each one, before
        // the point it belongs to. The history takes milliseconds: a rate of 2 s arrives as 2000.
        trendHistory_->setPollInterval(
            std::chrono::duration_cast<std::chrono::milliseconds>(measurement_->scanRateCurrent())
                .count());
        trendHistory_->add(trendPointOf(now.toMSecsSinceEpoch(), read));
    });
}

void Application::wireReport() {
    reportAction_ =
        window_->toolsMenu()->addAction(QString::fromUtf8("Commissioning Report\u2026"));
    // State listeners hear of changes only, not of the state at the time they are added, so the
    // entry has to start out matching "not connected".
    reportAction_->setEnabled(false);
    QObject::connect(reportAction_, &QAction::triggered, [this] { (void)openReport(); });
    connection_->addStateListener([this](bool connected) {
        reportAction_->setEnabled(connected);
        if (reportWindow_ != nullptr) reportWindow_->setConnected(connected);
    });
}

ReportWindow& Application::openReport() {
    // The plain pointer is never cleared, so this relies on a closed report window being hidden,
    // not deleted. The trend and soiling windows are kept the same way.
    if (reportWindow_ == nullptr) {
        reportWindow_ = new ReportWindow(
            *ctx_, {traffic_, commands_, ctx_->tunables.reportReadInterval}, window_.get());
        reportWindow_->setPathChooser(saveFolders_->chooser());
        // The listener in wireReport() skips a window that does not exist yet, so a window built
        // after connecting has missed that notice and is given the present state here.
        reportWindow_->setConnected(connection_->connected());
    }
    reportWindow_->show();
    reportWindow_->raise();
    reportWindow_->activateWindow();
    return *reportWindow_;
}

void Application::wireFindStation() {
    window_->toolsMenu()->addSeparator();
    QAction* find =
        window_->toolsMenu()->addAction(QString::fromUtf8("Find Station on Serial Port\u2026"));
    QObject::connect(find, &QAction::triggered, [this] { (void)openFindStation(); });
}

FindStationWindow& Application::openFindStation() {
    // A QPointer turns null when its window is deleted, so the next call builds a new window,
    // which needs its handler set again.
    if (!findStation_) {
        findStation_ = new FindStationWindow(*ctx_, window_.get());
        // The find goes to the connection dialog as File → Connect (or Reconnect, which first
        // lets go of the station connected now) opens it.
        findStation_->setUseHandler([this](const ConnectionPreset& preset) {
            // Must be stored before the calls below, since they run the dialog opener at once and
            // it takes the preset. While connected, onReconnect() first runs the disconnect hooks
            // and closes the link, then opens the dialog with this preset.
            nextPreset_ = preset;
            if (connection_->connected()) {
                connection_->onReconnect();
            } else {
                connection_->onConnect();
            }
        });
    }
    findStation_->show();
    findStation_->raise();
    findStation_->activateWindow();
    return *findStation_;
}

void Application::wireSoilingSummary() {
    window_->toolsMenu()->addSeparator();
    QAction* soiling = window_->toolsMenu()->addAction(QString::fromUtf8("Soiling Summary\u2026"));
    QObject::connect(soiling, &QAction::triggered, [this] { (void)openSoilingSummary(); });
    // The signal's flag is ignored: the window is given the recording's path at both start and
    // stop. A window opened later gets the path when it is built.
    QObject::connect(recording_, &Recording::activeChanged, [this](bool) {
        if (soilingWindow_ != nullptr) soilingWindow_->setCurrentRecording(recording_->path());
    });
}

SoilingWindow& Application::openSoilingSummary() {
    if (soilingWindow_ == nullptr) {
        soilingWindow_ = new SoilingWindow(*popups_, window_.get());
        soilingWindow_->setSaveChooser(saveFolders_->chooser());
        soilingWindow_->setCurrentRecording(recording_->path());
    }
    soilingWindow_->show();
    soilingWindow_->raise();
    soilingWindow_->activateWindow();
    return *soilingWindow_;
}

TrendWindow& Application::openTrend() {
    if (trendWindow_ == nullptr) {
        trendWindow_ = new TrendWindow(*trendHistory_, *popups_, window_.get());
        trendWindow_->setSaveOffer(saveOffer());
    }
    trendWindow_->show();
    trendWindow_->raise();
    trendWindow_->activateWindow();
    return *trendWindow_;
}

Application::~Application() {
    // Workers may still hold the link and the log sink; stop delivering their posts first.
    gui_->close();
    reader_->setMeasurementListener({});  // its listeners go with the window
    // Reset by hand, ahead of the other members: the panels and tool windows are its children and
    // refer to ctx_ and trendHistory_, which are declared after window_ and would otherwise be
    // destroyed before it.
    window_.reset();
    // Clients made from now on report to nobody; the ones still running keep the capture alive.
    if (modbus::defaultTrafficObserver() == capture_) modbus::setDefaultTrafficObserver(nullptr);
}

TrafficMonitorWindow* Application::trafficMonitor() const {
    return monitor_.data();
}

TrafficMonitorWindow& Application::openTrafficMonitor() {
    if (!monitor_) {
        monitor_ = new TrafficMonitorWindow(traffic_, *popups_, window_.get());
        // Closing the monitor loses no frames: they are kept in traffic_, which the capture goes
        // on filling, and the next monitor is built on the same buffer.
        monitor_->setAttribute(Qt::WA_DeleteOnClose);
        monitor_->setSaveOffer(saveOffer());
    }
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
    return *monitor_;
}

// The tag is worked out each time the function is called, not when the offer is made, so a window
// opened before connecting still names its file after the station connected at the time of the
// save. Without a connection the tag is empty.
SaveOffer Application::saveOffer() {
    return {saveFolders_->chooser(), [this] {
                return connection_->connected()
                           ? stationFileTag(link_->settings(), link_->slaveId())
                           : QString();
            }};
}

}  // namespace nivo
