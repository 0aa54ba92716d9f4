#include "core/save_file.h"

#include <QSaveFile>

namespace nivo {

std::optional<QString> saveWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size()) return file.errorString();
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::optional<QString> checkWritable(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.cancelWriting();
    return std::nullopt;
}

}  // namespace nivo
