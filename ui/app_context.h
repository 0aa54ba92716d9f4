#pragma once
// What the panels and dialogs get from the application: the program-wide state and services.
// The references live as long as the application object; the shared ones may outlive it in a
// worker thread that is still finishing a request.
#include <chrono>
#include <memory>

#include "core/clock.h"
#include "core/commands/command_timing.h"
#include "core/link/link_settings.h"
#include "core/link/port_info.h"
#include "core/link/scan_worker.h"
#include "core/report/run_plan.h"

class QWidget;

namespace nivo {

class ButtonGroups;
class ConnectionEvents;
class DeviceLink;
class DeviceReader;
class DisplayFields;
class LogSink;
class Popups;
class PostGate;

// Times the program uses, gathered so that tests can shorten the long ones.
struct Tunables {
    Seconds serialResponseTimeout = kLinkSerialTimeout;  // device link over a serial port
    int tcpRetries = kLinkTcpRetries;                    // device link over TCP
    Seconds commandWindow = kCommandWindow;  // write_timeout of the retrying command writer
    Seconds commandRetrySpacing = kCommandRetrySpacing;
    Seconds autoNormWait = kAutoNormWait;
    Seconds autoNormRetryPause = kAutoNormRetryPause;
    Seconds manualNormWindow = kManualNormWindow;
    Seconds scanSerialTimeout = kScanSerialTimeout;
    Seconds scanTcpTimeout = kScanTcpTimeout;
    std::chrono::milliseconds scanPause = scan::kPause;
    std::chrono::milliseconds scanFoundClose{2000};
    std::chrono::milliseconds scanNotFoundClose{2500};
    Seconds reportReadInterval = report::kDefaultReadInterval;  // a commissioning run's spacing
};

struct AppContext {
    QWidget& window;  // the main window: parent of dialogs and of panel timers
    DisplayFields& fields;
    Popups& popups;
    ButtonGroups& groups;
    ConnectionEvents& connection;
    DeviceReader& reader;
    std::shared_ptr<DeviceLink> link;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<PostGate> gui;  // posts closures to the GUI thread
    PortLister portLister;
    Tunables tunables;
};

}  // namespace nivo
