#pragma once
// The application object: builds the whole main window once, in a fixed order, and owns the
// program-wide state (device link, slave ID, counters, lamp, display fields, log sink, button
// groups), so a test can build two independent applications. One setting is process-wide: it
// installs its traffic capture as the default observer of clients made from then on
// (modbus/traffic_observer.h), and takes it out again when it goes, unless a later application
// installed its own.
// Thread: GUI thread only.
#include <QPointer>
#include <memory>
#include <optional>

#include "connection/connection_preset.h"

#include "ui/app_context.h"
#include "ui/popups.h"
#include "ui/save_folder.h"

class QAction;
class QObject;

namespace nivo {

class CommandsHost;
class ConnectionState;
class DeviceSettingsPanel;
class FindStationWindow;
class MainWindow;
class MeasurementPanel;
class ModbusConfigPanel;
class NormalizationPanel;
class Recording;
class TrendHistory;
class TrendWindow;
class ValuesPanel;
class CommandHistory;
class ReportWindow;
class SoilingWindow;
class TrafficBuffer;
class TrafficCapture;
class TrafficMonitorWindow;

struct AppOptions {
    std::shared_ptr<const Clock> clock;  // default: the steady clock
    std::unique_ptr<Popups> popups;      // default: modal message boxes
    PortLister portLister;               // default: the platform's serial ports
    Tunables tunables;
    SaveChooser saveDialog;  // default: the system's save dialog
};

class Application {
public:
    explicit Application(AppOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    [[nodiscard]] AppContext& context() { return *ctx_; }
    [[nodiscard]] ConnectionState& connectionState() { return *connection_; }
    [[nodiscard]] MainWindow& window() { return *window_; }
    [[nodiscard]] MeasurementPanel& measurement() { return *measurement_; }
    [[nodiscard]] ValuesPanel& values() { return *values_; }
    [[nodiscard]] DeviceSettingsPanel& deviceSettings() { return *deviceSettings_; }
    [[nodiscard]] ModbusConfigPanel& modbusConfig() { return *modbusConfig_; }
    [[nodiscard]] NormalizationPanel& normalization() { return *normalization_; }
    [[nodiscard]] Recording& recording() { return *recording_; }
    [[nodiscard]] TrendHistory& trendHistory() { return *trendHistory_; }
    // "Trend": shows the one trend window (built on first use) and brings it to the front.
    TrendWindow& openTrend();
    // Every frame of the session, newest 100 000, captured from start-up.
    [[nodiscard]] const std::shared_ptr<TrafficBuffer>& traffic() const { return traffic_; }
    // Tools → Traffic Monitor: opens the window, or raises it when it is open already.
    TrafficMonitorWindow& openTrafficMonitor();
    // The open monitor, or nullptr.
    [[nodiscard]] TrafficMonitorWindow* trafficMonitor() const;
    // Tools → Commissioning Report…: shows the one report window (built on first use), raised.
    ReportWindow& openReport();
    // The report window, or nullptr before it was first opened.
    [[nodiscard]] ReportWindow* reportWindow() const { return reportWindow_; }
    // The Tools menu's entry, enabled only while connected.
    [[nodiscard]] QAction* reportAction() const { return reportAction_; }
    // Tools → Find Station on Serial Port…: opens the window, or raises it when it is open.
    FindStationWindow& openFindStation();
    // Tools → Soiling Summary…: shows the one summary window (built on first use), raised.
    SoilingWindow& openSoilingSummary();
    // The summary window, or nullptr before it was first opened.
    [[nodiscard]] SoilingWindow* soilingWindow() const { return soilingWindow_; }

private:
    // Recording to CSV, the trend's history and window, the commissioning report, and the Tools
    // menu's entries for them.
    void wireReadingsOverTime();
    void wireReport();
    // The station search's window and its way to the connection dialog.
    void wireFindStation();
    // The soiling summary's window, told which file is being recorded now.
    void wireSoilingSummary();
    // How the tool windows offer a save: the folders of this run, named after the station.
    [[nodiscard]] SaveOffer saveOffer();

    // Before every client the program makes: clients take the capture when they are made.
    std::shared_ptr<TrafficBuffer> traffic_;
    std::shared_ptr<CommandHistory> commands_;  // the station commands sent since start-up
    std::shared_ptr<TrafficCapture> capture_;
    std::unique_ptr<QObject> guiTarget_;  // where worker threads' posts are delivered
    std::shared_ptr<PostGate> gui_;
    std::shared_ptr<DeviceLink> link_;
    std::shared_ptr<LogSink> log_;
    std::unique_ptr<Popups> popups_;
    // Where each kind of file was last saved in this run; outlives the windows that ask it.
    std::unique_ptr<SaveFolders> saveFolders_;
    std::unique_ptr<DisplayFields> fields_;
    std::unique_ptr<ButtonGroups> groups_;
    std::unique_ptr<DeviceReader> reader_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ConnectionState> connection_;
    std::unique_ptr<AppContext> ctx_;
    MeasurementPanel* measurement_ = nullptr;
    ValuesPanel* values_ = nullptr;
    DeviceSettingsPanel* deviceSettings_ = nullptr;
    ModbusConfigPanel* modbusConfig_ = nullptr;
    NormalizationPanel* normalization_ = nullptr;
    std::unique_ptr<TrendHistory> trendHistory_;
    Recording* recording_ = nullptr;          // a child of the window
    TrendWindow* trendWindow_ = nullptr;      // a child of the window, built on first use
    QPointer<TrafficMonitorWindow> monitor_;  // a child of the main window, deleted on close
    ReportWindow* reportWindow_ = nullptr;    // a child of the window, built on first use
    QAction* reportAction_ = nullptr;
    QPointer<FindStationWindow> findStation_;  // a child of the main window, deleted on close
    SoilingWindow* soilingWindow_ = nullptr;   // a child of the window, built on first use
    // What the next connection dialog shows: a station search's find, taken by the opener.
    std::optional<ConnectionPreset> nextPreset_;
};

}  // namespace nivo
