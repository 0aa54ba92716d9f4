#pragma once
// Serial ports as the platform lists them, and the usable ones as the connection dialog offers
// them. The lister is replaceable so that tests can offer pseudo-terminals as ports.
// Thread: GUI thread only (the trial open blocks for as long as opening a port takes).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "device/port_info.h"

namespace nivo {
// Opens the port the way the device link does and closes it again; false if it can't be opened.
using PortTrial = std::function<bool(const QString& device)>;

// The ports the platform knows of, unsorted and untried.
[[nodiscard]] QList<PortInfo> systemSerialPorts();

// "USB VID:PID=0403:6001 SER=A50285BI", "USB VID:PID=0403:6001", or "n/a" when neither is known.
[[nodiscard]] QString hardwareId(std::optional<quint16> vid, std::optional<quint16> pid,
                                 const QString& serialNumber);

// Device-name order: runs of digits compare by value, so /dev/ttyUSB2 comes before /dev/ttyUSB10;
// everything else compares by character code.
[[nodiscard]] bool deviceNameLess(const QString& a, const QString& b);

// The exclusive open the device link uses (a port the link holds fails it), then close.
[[nodiscard]] bool trialOpenPort(const QString& device);

// The usable ports: two parallel lists, sorted by device name.
struct UsablePorts {
    QStringList portsDesc;  // shown to the user
    QStringList portsCom;   // device names, at the same positions

    [[nodiscard]] bool empty() const { return portsCom.isEmpty(); }
    // The device of the first port with exactly this description.
    [[nodiscard]] std::optional<QString> deviceFor(const QString& description) const;
};

// Lists the ports, sorts them by device name and keeps those whose trial open succeeds.
[[nodiscard]] UsablePorts enumerateUsablePorts(const PortLister& lister,
                                               const PortTrial& trial = trialOpenPort);

// "Available COM Ports: ['/dev/pts/3', '/dev/pts/4']", "Available COM Ports: []" when none.
[[nodiscard]] QString portListLogLine(const QStringList& devices);

}  // namespace nivo
