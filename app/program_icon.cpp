#include "app/program_icon.h"

#include <QDir>
#include <QString>

namespace nivo {

QIcon programIcon() {
    // Every size the build rendered (app/CMakeLists.txt); QIcon picks the nearest one.
    const QDir rendered(QStringLiteral(":/icons"));
    QIcon icon;
    for (const QString& file : rendered.entryList(QDir::Files))
        icon.addFile(rendered.filePath(file));
    return icon;
}

}  // namespace nivo
