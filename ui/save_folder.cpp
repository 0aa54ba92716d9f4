#include "ui/save_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace nivo {

QString defaultSaveFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return folder;
}

QString suggestedSavePath(const QString& name) {
    const QString folder = defaultSaveFolder();
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

}  // namespace nivo
