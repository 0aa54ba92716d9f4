#include "core/save_file.h"

#include <QFileInfo>

namespace nivo {
namespace {

// A symbolic link to a file is followed: its target is replaced, the link stays.
QString finalPath(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists()) return info.canonicalFilePath();
    return path;
}

}  // namespace

StagedFile::StagedFile(QString path) : path_(finalPath(path)) {}

StagedFile::~StagedFile() {
    discard();
}

std::optional<QString> saveWholeFile(const QString& path, const QByteArray& bytes) {
    StagedFile file(path);
    if (auto failed = file.write(bytes)) return failed;
    return file.commit();
}

std::optional<QString> checkWritable(const QString& path) {
    StagedFile file(path);
    return file.write({});  // removed again when `file` goes
}

}  // namespace nivo
