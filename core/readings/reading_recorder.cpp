#include "core/readings/reading_recorder.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/readings/pipe_safe_write.h"

namespace nivo {
namespace {

constexpr mode_t kFileMode = 0644;  // rw-r--r--, less the user's umask

RecorderError systemError(RecorderFault kind, int err) {
    return {kind, std::strerror(err)};
}

}  // namespace

std::variant<std::unique_ptr<ReadingRecorder>, RecorderError> ReadingRecorder::open(
    const std::string& path, ExistingFile existing) {
    // O_APPEND: every row lands at the end, also if someone else appends meanwhile.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    flags |= existing == ExistingFile::Replace ? O_TRUNC : O_EXCL;
    const int fd = ::open(path.c_str(), flags, kFileMode);
    if (fd < 0) return systemError(RecorderFault::Open, errno);
    std::unique_ptr<ReadingRecorder> recorder(new ReadingRecorder(fd, path));
    if (auto error = recorder->writeWhole(readingCsvHeader())) {
        return RecorderError{RecorderFault::Open, error->message};
    }
    return recorder;
}

ReadingRecorder::~ReadingRecorder() {
    ::close(fd_);
}

std::optional<RecorderError> ReadingRecorder::append(const ReadingRecord& record) {
    if (failed_) return RecorderError{RecorderFault::Write, "the recording has stopped"};
    if (auto error = writeWhole(readingCsvLine(record))) return error;
    ++rows_;
    return std::nullopt;
}

std::optional<RecorderError> ReadingRecorder::writeWhole(const std::string& text) {
    const int err = writeAllNoSigpipe(fd_, text.data(), text.size());
    if (err == 0) {
        goodBytes_ += static_cast<off_t>(text.size());
        return std::nullopt;
    }
    failed_ = true;
    // A row cut short (a full disk takes what fits) would leave a short last line: cut the file
    // back to its last whole row. A pipe or a pulled stick can't be cut; its error is the one
    // reported either way.
    if (::ftruncate(fd_, goodBytes_) != 0) {
        // nothing more to do: the write error below is what the user hears of
    }
    return systemError(RecorderFault::Write, err);
}

}  // namespace nivo
