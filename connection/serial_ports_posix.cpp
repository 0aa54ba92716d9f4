// The serial port list of Linux: Qt's, which reads udev; and why a tty is left out there.
#include <QSerialPortInfo>
#include <cerrno>

#include "connection/serial_ports.h"

namespace nivo {
namespace {

const char* const kPermissionDenied =
    "permission denied — add your user to the 'dialout' group and log in again";
const char* const kInUse = "in use by another program";

}  // namespace

QList<PortInfo> systemSerialPorts() {
    QList<PortInfo> out;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
        const auto vid =
            p.hasVendorIdentifier() ? std::optional(p.vendorIdentifier()) : std::nullopt;
        const auto pid =
            p.hasProductIdentifier() ? std::optional(p.productIdentifier()) : std::nullopt;
        // Built-in ports often have no description; their name keeps them apart in the list.
        const QString description = p.description().isEmpty() ? p.portName() : p.description();
        out.push_back({p.systemLocation(), description, hardwareId(vid, pid, p.serialNumber())});
    }
    return out;
}

QString leftOutReason(const modbus::Error& refusal) {
    switch (refusal.systemError) {
        case EACCES:
        case EPERM:
            return QString::fromUtf8(kPermissionDenied);
        // A tty another process opened exclusively refuses with EBUSY; the flock held by another
        // process (the only bar for root) with EWOULDBLOCK.
        case EBUSY:
        case EWOULDBLOCK:
            return QString::fromUtf8(kInUse);
        default:
            return QString::fromStdString(refusal.message);
    }
}

}  // namespace nivo
