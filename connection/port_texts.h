#pragma once
// Texts the connection dialog and the Find Station window both show about the serial port.
// Pure.
#include <QString>

namespace nivo {

// A serial action pressed with no port chosen.
inline const QString kSelectValidPortText = QStringLiteral("Please select a valid COM port.");

}  // namespace nivo
