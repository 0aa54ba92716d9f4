#pragma once
// Writing a whole file so that it is either all there or untouched: the bytes go to a temporary
// file beside it, which replaces the target only once every byte was written and flushed. Used
// wherever the program saves what the user asked for (traffic lines, reports).
// Thread: any.
#include <QByteArray>
#include <QString>
#include <optional>

namespace nivo {

// The reason when the file could not be written; nullopt when it was.
[[nodiscard]] std::optional<QString> saveWholeFile(const QString& path, const QByteArray& bytes);

// Whether `path` could be written now: opened for writing and given up again, leaving any file
// there as it was. The reason when not.
[[nodiscard]] std::optional<QString> checkWritable(const QString& path);

}  // namespace nivo
