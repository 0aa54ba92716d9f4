#pragma once
// Serial ports as the platform lists them. The lister is replaceable so that tests can offer
// pseudo-terminals as ports.
// Thread: GUI thread only.
#include <QList>
#include <QString>
#include <functional>

namespace nivo {

struct PortInfo {
    QString device;       // the path the link opens, e.g. /dev/ttyUSB0
    QString description;  // shown to the user
    QString hwid;         // VID:PID and serial number where known
};

using PortLister = std::function<QList<PortInfo>()>;

// The ports the platform knows of, unsorted and untried.
[[nodiscard]] QList<PortInfo> systemSerialPorts();

}  // namespace nivo
