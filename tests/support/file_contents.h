#pragma once
// A file's bytes as a test compares them; "<unreadable>" when it cannot be opened, which no file
// a test expects holds.
#include <QFile>
#include <QString>
#include <string>

namespace nivo::test {

inline std::string fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<unreadable>";
}

}  // namespace nivo::test
