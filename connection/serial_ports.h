#pragma once
// Serial ports as the platform lists them, and the usable ones as the connection dialog offers
// them. The lister is replaceable so that tests can offer pseudo-terminals as ports.
// Thread: GUI thread only (the trial open blocks for as long as opening a port takes).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/link/port_info.h"
#include "modbus/result.h"

namespace nivo {

// The outcome of opening a port the way the device link does and closing it again.
struct PortTrialOutcome {
    std::optional<modbus::Error> refusal;  // why the open failed; nullopt when it worked

    [[nodiscard]] bool opened() const { return !refusal.has_value(); }
};

using PortTrial = std::function<PortTrialOutcome(const QString& device)>;

// The ports the platform knows of, unsorted and untried: on Windows the COM ports, each with the
// name Device Manager gives it.
[[nodiscard]] QList<PortInfo> systemSerialPorts();

// "USB VID:PID=0403:6001 SER=A50285BI", "USB VID:PID=0403:6001", or "n/a" when neither is known.
[[nodiscard]] QString hardwareId(std::optional<quint16> vid, std::optional<quint16> pid,
                                 const QString& serialNumber);

// Device-name order: runs of digits compare by value, so /dev/ttyUSB2 comes before /dev/ttyUSB10;
// everything else compares by character code.
[[nodiscard]] bool deviceNameLess(const QString& a, const QString& b);

// The exclusive open the device link uses (a port the link holds fails it), then close.
[[nodiscard]] PortTrialOutcome trialOpenPort(const QString& device);

// A port the trial open refused, and why.
struct LeftOutPort {
    QString device;
    modbus::Error refusal;
};

// The usable ports: two parallel lists, sorted by device name.
struct UsablePorts {
    QStringList portsDesc;       // shown to the user
    QStringList portsCom;        // device names, at the same positions
    QList<LeftOutPort> leftOut;  // the ports not offered, in the same order

    [[nodiscard]] bool empty() const { return portsCom.isEmpty(); }
    // The device of the first port with exactly this description.
    [[nodiscard]] std::optional<QString> deviceFor(const QString& description) const;
};

// Lists the ports, sorts them by device name and keeps those whose trial open succeeds.
[[nodiscard]] UsablePorts enumerateUsablePorts(const PortLister& lister,
                                               const PortTrial& trial = trialOpenPort);

// What a port box's text names. A listed port's description gives its device; any other text is
// taken as a device path (a pseudo-terminal, a port the platform's list misses) and offered only
// when it passes the same trial open as a listed port, with the same reason when it does not.
struct PortChoice {
    QString device;                  // when it can be used
    std::optional<QString> refusal;  // why not: a sentence for the user

    [[nodiscard]] bool usable() const { return !refusal.has_value(); }
};
[[nodiscard]] PortChoice choosePort(const UsablePorts& ports, const QString& text,
                                    const PortTrial& trial = trialOpenPort);

// "Available COM Ports: ['/dev/pts/3', '/dev/pts/4']", "Available COM Ports: []" when none.
[[nodiscard]] QString portListLogLine(const QStringList& devices);

// Why a port is not offered, in words a technician can act on: a port the user may not open
// (on Linux, serial ports belong to the 'dialout' group; on Windows, a port its driver reserves)
// or one another program holds; otherwise the open's own message. The lister and this are the
// platform's own (serial_ports_posix.cpp, serial_ports_win32.cpp).
[[nodiscard]] QString leftOutReason(const modbus::Error& refusal);

// "Left out /dev/ttyUSB0: in use by another program": one log line per port not offered.
[[nodiscard]] QString leftOutLogLine(const LeftOutPort& port);

}  // namespace nivo
