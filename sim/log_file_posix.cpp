/*
 * Appends log lines to a file, or to standard output when the path is "-", through one descriptor
 * that open() acquires and the handle closes when the log is destroyed.
 */
#include <fcntl.h>
#include <unistd.h>

#include "sim/log_file.h"

namespace nivo::sim {

struct LogFile::Handle {
    explicit Handle(int f) : fd(f) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::close(fd); }

    int fd;
};

std::unique_ptr<LogFile> LogFile::open(const std::string& path) {
    constexpr const char* kStdoutPath = "-";
    constexpr mode_t kLogFileMode = 0644;
    // The log gets a duplicate of standard output, so ~Handle() closes only the copy and
    // descriptor 1 stays open for the rest of the program.
    const int fd =
        path == kStdoutPath
            ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
            : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kLogFileMode);
    if (fd < 0) return nullptr;
    return std::make_unique<LogFile>(std::make_unique<Handle>(fd));
}

LogFile::LogFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LogFile::~LogFile() = default;

void LogFile::write(std::string_view line) const {
    // One write() per line on an O_APPEND file keeps lines from different threads whole.
    [[maybe_unused]] const ssize_t n = ::write(handle_->fd, line.data(), line.size());
}

}  // namespace nivo::sim
