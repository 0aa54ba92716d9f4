// The whole-file save on POSIX: open(O_EXCL), write, fsync, close, rename, and the folder synced.
#include "core/save_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace nivo {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the user's umask, as any program's new file
constexpr mode_t kPermissionBits = 07777;
constexpr int kNameTries = 100;  // temporary names to try before giving up on EEXIST

QString systemReason(int err) {
    return qt_error_string(err);
}

// Every byte, through short writes and interrupted ones; 0 or the errno of the failing write.
int writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // a regular file that takes nothing would loop for ever
        data += n;
        size -= n;
    }
    return 0;
}

// fsync(), where a file system that cannot sync (EINVAL) has nothing more to do.
int syncToDisk(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL) return 0;
    return errno;
}

// The new name itself on the disk: the folder's entry, synced like the file's bytes.
int syncFolderOf(const QByteArray& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = syncToDisk(fd);
    // A descriptor opened only to sync: its close can lose nothing.
    (void)::close(fd);
    return err;
}

}  // namespace

void StagedFile::discard() {
    if (temporary_.isEmpty()) return;
    // What failed was reported; this only tidies up.
    (void)::unlink(QFile::encodeName(temporary_).constData());
    temporary_.clear();
}

std::optional<QString> StagedFile::write(const QByteArray& bytes) {
    if (!temporary_.isEmpty()) return QStringLiteral("the file was written already");
    const QByteArray target = QFile::encodeName(path_);
    int fd = -1;
    QByteArray name;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd < 0 && errno != EEXIST) return systemReason(errno);
    }
    if (fd < 0) return systemReason(EEXIST);
    temporary_ = QFile::decodeName(name);

    int err = 0;
    // A file replaced keeps its permissions.
    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & kPermissionBits) != 0) {
        err = errno;
    }
    if (err == 0) err = writeAll(fd, bytes.constData(), bytes.size());
    if (err == 0) err = syncToDisk(fd);
    // The close is checked too: a network file system may report a lost write only here. Linux
    // frees the descriptor whatever close() returns, so it is never closed twice.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return std::nullopt;
    discard();
    return systemReason(err);
}

std::optional<QString> StagedFile::commit() {
    if (temporary_.isEmpty()) return QStringLiteral("nothing was written");
    const QByteArray target = QFile::encodeName(path_);
    if (::rename(QFile::encodeName(temporary_).constData(), target.constData()) != 0) {
        const int err = errno;
        discard();
        return systemReason(err);
    }
    temporary_.clear();
    // The bytes are in place under the new name; a folder that could not be synced may still
    // lose the name in a crash, and the caller hears of it.
    if (const int err = syncFolderOf(target)) return systemReason(err);
    return std::nullopt;
}

}  // namespace nivo
