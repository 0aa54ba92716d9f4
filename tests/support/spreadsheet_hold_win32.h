#pragma once
// A file opened as a spreadsheet opens it on Windows: for reading, shared with readers only, so
// that Windows refuses every writer until it lets go. Windows only.
#include <windows.h>

#include <QString>

namespace nivo::test {

class SpreadsheetHold {
public:
    explicit SpreadsheetHold(const QString& path)
        : handle_(::CreateFileW(path.toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~SpreadsheetHold() { release(); }
    SpreadsheetHold(const SpreadsheetHold&) = delete;
    SpreadsheetHold& operator=(const SpreadsheetHold&) = delete;

    [[nodiscard]] bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (holding()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

}  // namespace nivo::test
