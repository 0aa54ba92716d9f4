// The Windows serial port list: COM names only, each with a description, and the reasons a port
// is left out in Windows' terms, never Linux's advice about the dialout group.
#include <gtest/gtest.h>

#include <cerrno>

#include "connection/serial_ports.h"
#include "modbus/transport/serial_port.h"

namespace nivo {
namespace {

TEST(SerialPortsWindows, EveryListedPortIsAComPortWithADescription) {
    for (const PortInfo& port : systemSerialPorts()) {
        EXPECT_TRUE(modbus::comPortNumber(port.device.toStdString())) << port.device.toStdString();
        EXPECT_FALSE(port.description.isEmpty()) << port.device.toStdString();
    }
}

TEST(SerialPortsWindows, LeftOutReasonsAreWindowsOwn) {
    struct Case {
        int systemError;
        const char* reason;
    };
    const Case cases[] = {
        {EBUSY, "in use by another program"},
        {EACCES, "access denied — the port may be reserved by its driver"},
        {ENOENT,
         "not present — is the adapter plugged in? Device Manager lists the ports under "
         "\"Ports (COM & LPT)\""},
    };
    for (const Case& c : cases) {
        const modbus::Error refusal = modbus::openError("COM5", "refused", c.systemError);
        const QString reason = leftOutReason(refusal);
        EXPECT_EQ(reason, QString::fromUtf8(c.reason)) << c.systemError;
        EXPECT_FALSE(reason.contains(QStringLiteral("dialout"))) << c.systemError;
    }
    // Anything else: the open's own words.
    const modbus::Error other = modbus::openError("COM5", "the device is not ready", EIO);
    EXPECT_EQ(leftOutReason(other), QString::fromStdString(other.message));
}

}  // namespace
}  // namespace nivo
