#pragma once
// Writing a whole file so that it is either all there or untouched. The bytes go to a temporary
// file beside the target; every write, the flush to the disk and the close are checked (a full
// disk shows in any of them, on some file systems only at the close), and only then does the
// file take the target's name. On any failure the temporary file is removed, the target stays as
// it was, and the reason is returned. Used wherever the program saves what the user asked for
// (traffic lines, reports). The system's side is save_file_posix.cpp or save_file_win32.cpp.
// Thread: any; one StagedFile belongs to one thread at a time.
#include <QByteArray>
#include <QString>
#include <optional>

namespace nivo {

// One file on its way to `path`: written in full beside it, then given its name. Several can be
// written first and named after, so that a set of files is replaced only once all of it is on
// the disk. A file never named is removed when the object goes.
class StagedFile {
public:
    explicit StagedFile(QString path);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes `bytes` to a new temporary file beside the target and flushes it to the disk (once
    // per object). The reason when that failed; nothing is left behind then.
    [[nodiscard]] std::optional<QString> write(const QByteArray& bytes);
    // Gives the written file the target's name, replacing what was there. The reason when not.
    [[nodiscard]] std::optional<QString> commit();

private:
    void discard();

    QString path_;
    QString temporary_;  // the temporary file's name, "" when there is none
};

// The reason when the file could not be written; nullopt when it was.
[[nodiscard]] std::optional<QString> saveWholeFile(const QString& path, const QByteArray& bytes);

// Whether `path` could be written now: a file beside it made and removed again, leaving any file
// there as it was. The reason when not.
[[nodiscard]] std::optional<QString> checkWritable(const QString& path);

}  // namespace nivo
