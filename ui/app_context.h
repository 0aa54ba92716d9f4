#pragma once
// What the panels and dialogs get from the application: the program-wide state and services.
// The references live as long as the application object; the shared ones may outlive it in a
// worker thread that is still finishing a request.
#include <chrono>
#include <memory>

#include "device/clock.h"
#include "device/port_info.h"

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
    Seconds serial_response_timeout{0.5};  // device link over a serial port
    int tcp_retries = 3;                   // device link over TCP
    Seconds command_window{3600.0};        // write_timeout of the retrying command writer
    Seconds command_retry_spacing{0.5};
    Seconds autonorm_wait{90.0};
    Seconds autonorm_retry_pause{0.5};
    Seconds manual_norm_window{30.0};
    Seconds scan_serial_timeout{0.3};
    Seconds scan_tcp_timeout{1.0};
    std::chrono::milliseconds scan_pause{50};
    std::chrono::milliseconds scan_found_close{2000};
    std::chrono::milliseconds scan_not_found_close{2500};
};

struct AppContext {
    QWidget& window;  // the main window: parent of dialogs and of panel timers
    DisplayFields& sv;
    Popups& popups;
    ButtonGroups& groups;
    ConnectionEvents& connection;
    DeviceReader& reader;
    std::shared_ptr<DeviceLink> link;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<PostGate> gui;  // posts closures to the GUI thread
    PortLister port_lister;
    Tunables tunables;
};

}  // namespace nivo
