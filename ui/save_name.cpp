/*
 * Builds names for saved files out of what they hold, a tag for the station and a time stamp.
 * stationFileTag() cleans each text setting with fileSafe(), while stampedFileName() joins its
 * parts as given.
 */
#include "ui/save_name.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <type_traits>

namespace nivo {

QString fileSafe(const QString& text) {
    static const QRegularExpression kUnsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString safe = text.trimmed();
    // A whole run becomes one underscore: "Site A / 3" gives "Site_A_3". Letters outside ASCII are
    // replaced too.
    safe.replace(kUnsafe, QStringLiteral("_"));
    return safe;
}

QString stationFileTag(const ClientSettings& settings, const std::string& slaveId) {
    const QString id = fileSafe(QString::fromStdString(slaveId));
    const auto withId = [&id](const QString& where) {
        return id.isEmpty() ? where : where + QStringLiteral("-id") + id;
    };
    return std::visit(
        [&withId](const auto& s) -> QString {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, modbus::TcpSettings>) {
                // Host "logger", port 502 and id "42" give "logger-502-id42".
                return withId(fileSafe(QString::fromStdString(s.host)) + QLatin1Char('-') +
                              QString::number(s.port));
            } else if constexpr (std::is_same_v<S, modbus::SerialSettings>) {
                // Drops the directory, so "/dev/ttyUSB0" gives "ttyUSB0".
                return withId(fileSafe(QFileInfo(QString::fromStdString(s.port)).fileName()));
            } else {
                return QString();
            }
        },
        settings);
}

QString stampedFileName(const QString& what, const QString& station, const QDateTime& when,
                        const QString& suffix) {
    QString name = what;
    if (!station.isEmpty()) name += QLatin1Char('-') + station;
    // Year first and fixed widths make names that differ only in time sort by age. The suffix
    // brings its own dot.
    return name + QLatin1Char('-') + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + suffix;
}

}  // namespace nivo
