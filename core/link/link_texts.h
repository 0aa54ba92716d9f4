#pragma once
// Texts the window and nivo-cli both show about the link to the station, written once.
// Pure.
#include <QString>

namespace nivo {

// Logged before the firmware version is read.
inline const QString kRetrievingFwText = QStringLiteral("Retrieving current FW version...");

// A connection that would not open: "Could not connect to {where}." and, for a serial port, "Is
// the port already open?" after `lineBreak` (the window's box breaks the line; nivo-cli keeps its
// message on one).
[[nodiscard]] inline QString couldNotConnectText(const QString& where, bool serialPort,
                                                 const QString& lineBreak) {
    const QString text = QStringLiteral("Could not connect to %1.").arg(where);
    return serialPort ? text + lineBreak + QStringLiteral("Is the port already open?") : text;
}

}  // namespace nivo
