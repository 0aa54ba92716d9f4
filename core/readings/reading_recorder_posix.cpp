// The recorder's file on POSIX: one descriptor for the whole recording, opened non-blocking so
// that a FIFO can never hold the recorder up.
#include "core/readings/reading_recorder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "core/readings/pipe_safe_write.h"

namespace nivo {
namespace {

constexpr mode_t kFileMode = 0644;  // rw-r--r--, less the user's umask
constexpr const char* kNoReader = "nobody is reading from this FIFO";
constexpr const char* kPipeFull = "the pipe is full: its reader has stopped reading";

RecorderError systemError(RecorderFault kind, int err, bool pipe) {
    // Non-blocking open and write name a FIFO's faults in words that don't say what happened.
    if (pipe && err == ENXIO) return {kind, kNoReader};
    if (pipe && (err == EAGAIN || err == EWOULDBLOCK)) return {kind, kPipeFull};
    return {kind, std::strerror(err)};
}

bool isFifo(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The file's size now, for a regular file; nullopt for a pipe or a device, which can't be cut.
std::optional<off_t> regularFileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st.st_size;
}

}  // namespace

struct ReadingRecorder::SystemFile {
    int fd;
};

ReadingRecorder::ReadingRecorder(std::unique_ptr<SystemFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

std::variant<std::unique_ptr<ReadingRecorder>, RecorderError> ReadingRecorder::open(
    const std::string& path, ExistingFile existing) {
    // O_APPEND: every row lands at the end, also if someone else appends meanwhile.
    // O_NONBLOCK: opening a FIFO nobody reads fails at once instead of waiting for a reader, and
    // a write to a full one fails instead of waiting; a regular file is not affected.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    flags |= existing == ExistingFile::Replace ? O_TRUNC : O_EXCL;
    const int fd = ::open(path.c_str(), flags, kFileMode);
    if (fd < 0) {
        const int err = errno;
        return systemError(RecorderFault::Open, err, isFifo(path));
    }
    std::unique_ptr<ReadingRecorder> recorder(
        new ReadingRecorder(std::make_unique<SystemFile>(SystemFile{fd}), path));
    if (auto error = recorder->writeWhole(readingCsvHeader())) {
        return RecorderError{RecorderFault::Open, error->message};
    }
    return recorder;
}

ReadingRecorder::~ReadingRecorder() {
    // Only a recorder that was never closed on purpose gets here with its file open (the
    // program ends, or the recording failed); its fault was reported already, or there is
    // nobody left to tell.
    if (file_) (void)::close(file_->fd);
}

std::optional<RecorderError> ReadingRecorder::close() {
    if (!file_) return std::nullopt;
    const int fd = file_->fd;
    file_.reset();
    failed_ = true;  // nothing more is written
    // Linux releases the descriptor whatever close() returns; it is never closed twice.
    if (::close(fd) == 0) return std::nullopt;
    return systemError(RecorderFault::Close, errno, false);
}

std::optional<RecorderError> ReadingRecorder::append(const ReadingRecord& record) {
    if (failed_) return RecorderError{RecorderFault::Write, "the recording has stopped"};
    if (auto error = writeWhole(readingCsvLine(record))) return error;
    ++rows_;
    return std::nullopt;
}

std::optional<RecorderError> ReadingRecorder::writeWhole(const std::string& text) {
    // The size before this row, not a count of our own: another program may append to the file
    // too, and its lines must survive our cut.
    const int fd = file_->fd;
    const std::optional<off_t> before = regularFileSize(fd);
    const int err = writeAllNoSigpipe(fd, text.data(), text.size());
    if (err == 0) return std::nullopt;
    failed_ = true;
    // A row cut short (a full disk takes what fits) would leave a short last line: cut the file
    // back to where it ended before the row. A pipe can't be cut (a row fits in what a pipe
    // writes whole, so none is cut short there), nor can a pulled stick; the write error is the
    // one reported either way.
    if (before && ::ftruncate(fd, *before) != 0) {
        // nothing more to do: the write error below is what the user hears of
    }
    return systemError(RecorderFault::Write, err, !before);
}

}  // namespace nivo
