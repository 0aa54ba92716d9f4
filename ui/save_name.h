#pragma once
// The names a save dialog suggests: what the file holds, the station it came from and when, so
// that the files of a day's visits sort by station and time and never overwrite each other.
// Pure: no file is touched.
#include <QDateTime>
#include <QString>
#include <string>

#include "core/link/link_settings.h"

namespace nivo {

// `text` trimmed, every run of characters outside A–Z, a–z, 0–9, '.', '-' and '_' made one
// '_': a label or a device may hold anything a file name can't.
[[nodiscard]] QString fileSafe(const QString& text);

// The connection in a file name: "127.0.0.1-1502-id42" for TCP, "ttyUSB0-id42" for a serial
// line (the device without its folder); "" when the settings are not known.
[[nodiscard]] QString stationFileTag(const ClientSettings& settings, const std::string& slaveId);

// "{what}-{station}-yyyyMMdd-HHmmss{suffix}", the station left out when it is "".
[[nodiscard]] QString stampedFileName(const QString& what, const QString& station,
                                      const QDateTime& when, const QString& suffix);

}  // namespace nivo
