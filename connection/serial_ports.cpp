#include "connection/serial_ports.h"

#include <QSerialPortInfo>

namespace nivo {

QList<PortInfo> systemSerialPorts() {
    QList<PortInfo> out;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
        out.push_back({p.systemLocation(), p.description(), QString()});
    }
    return out;
}

}  // namespace nivo
