#pragma once
// The request log's file: appended to one whole line at a time, so that the lines of several
// serving threads stay whole without a lock held across the I/O. POSIX: a descriptor opened with
// O_APPEND (log_file_posix.cpp); Windows: a handle opened for appending only, whose writes
// the system places at the end (log_file_win32.cpp).
// Thread: any; write() may run on several threads at once.
#include <memory>
#include <string>
#include <string_view>

namespace nivo::sim {

class LogFile {
public:
    struct Handle;  // the platform's file

    // Appends to `path` ("-": standard output), creating it if need be; nullptr when it can't be
    // opened.
    [[nodiscard]] static std::unique_ptr<LogFile> open(const std::string& path);
    explicit LogFile(std::unique_ptr<Handle> handle);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // One write of the whole line; a line that could not be written is lost, as a reader that
    // went away loses it.
    void write(std::string_view line) const;

private:
    std::unique_ptr<Handle> handle_;
};

}  // namespace nivo::sim
