#include <windows.h>

#include "sim/log_file.h"

namespace nivo::sim {

struct LogFile::Handle {
    explicit Handle(HANDLE h) : file(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::CloseHandle(file); }

    HANDLE file;
};

std::unique_ptr<LogFile> LogFile::open(const std::string& path) {
    constexpr const char* kStdoutPath = "-";
    HANDLE h = INVALID_HANDLE_VALUE;
    if (path == kStdoutPath) {
        // A handle of our own, closed with the log like a file's.
        const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (out == nullptr || out == INVALID_HANDLE_VALUE ||
            !::DuplicateHandle(::GetCurrentProcess(), out, ::GetCurrentProcess(), &h, 0, FALSE,
                               DUPLICATE_SAME_ACCESS)) {
            return nullptr;
        }
    } else {
        // Append access only: each write goes to the end of the file, whoever else writes it.
        // Others may read, write, rename or delete it meanwhile, as on POSIX (a log rotated).
        h = ::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
    }
    return std::make_unique<LogFile>(std::make_unique<Handle>(h));
}

LogFile::LogFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LogFile::~LogFile() = default;

void LogFile::write(std::string_view line) const {
    DWORD written = 0;
    (void)::WriteFile(handle_->file, line.data(), static_cast<DWORD>(line.size()), &written,
                      nullptr);
}

}  // namespace nivo::sim
