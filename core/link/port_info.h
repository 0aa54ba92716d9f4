#pragma once
// A serial port as the platform lists it, and the function that lists them: plain data, so the
// connection set-up can be handed a lister that offers pseudo-terminals in tests.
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

}  // namespace nivo
