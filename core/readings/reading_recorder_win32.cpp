// The recorder's file on Windows. A spreadsheet that has the CSV open holds it with a share
// mode that refuses every other writer (ERROR_SHARING_VIOLATION at the open, or
// ERROR_LOCK_VIOLATION at a write into a range it locked). Holding the file open for the whole
// recording would only move that refusal to the start of the next recording, so the file is
// opened for each row: between rows the user may look at it, and a row refused meanwhile waits
// in memory, behind it every later row, until the file is free again. Nothing is dropped and
// no row is written twice: a write either lands whole or is taken back (the file cut to its
// size before it).
// Paths are UTF-8 in the portable code and go to the wide-character calls.
#include <windows.h>

#include <QString>
#include <algorithm>

#include "core/readings/reading_recorder.h"
#include "modbus/transport/windows_error.h"

namespace nivo {
namespace {

constexpr const char* kHeldByAnother =
    "the file is open in another program (a spreadsheet?), which lets nobody else write to it; "
    "the rows wait and are written as soon as it is closed there";
constexpr const char* kHeldAtStart =
    "the file is open in another program (a spreadsheet?), which lets nobody else write to it; "
    "close it there, or record to another file";
// One WriteFile takes at most a DWORD's worth.
constexpr std::size_t kMaxWrite = 1U << 30U;

bool heldByAnother(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

RecorderError systemError(RecorderFault kind, DWORD code) {
    return {kind, modbus::windowsErrorText(code)};
}

std::wstring widePath(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdWString();
}

// Other readers and writers are let in (a viewer, a second program appending), and the file may
// be renamed or removed while the recorder has it open.
HANDLE openForAppend(const std::wstring& path, DWORD disposition) {
    return ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Every byte, or the code of the failing write.
DWORD writeAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        const auto chunk = static_cast<DWORD>(std::min(size, kMaxWrite));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        data += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

// Appends `text` whole: ERROR_SUCCESS, or the code why not, with the file as it was before.
DWORD appendWhole(HANDLE file, const std::string& text) {
    LARGE_INTEGER before{};
    const bool sized = ::GetFileSizeEx(file, &before) != 0;
    const DWORD err = writeAll(file, text.data(), text.size());
    if (err == ERROR_SUCCESS || !sized) return err;
    // A row cut short (a full disk takes what fits) is taken off again; the write's code is
    // the one reported either way.
    if (::SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) (void)::SetEndOfFile(file);
    return err;
}

}  // namespace

struct ReadingRecorder::SystemFile {
    std::wstring path;
};

ReadingRecorder::ReadingRecorder(std::unique_ptr<SystemFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

ReadingRecorder::~ReadingRecorder() = default;

std::variant<std::unique_ptr<ReadingRecorder>, RecorderError> ReadingRecorder::open(
    const std::string& path, ExistingFile existing) {
    const std::wstring wide = widePath(path);
    HANDLE file =
        openForAppend(wide, existing == ExistingFile::Replace ? CREATE_ALWAYS : CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (heldByAnother(err)) return RecorderError{RecorderFault::Open, kHeldAtStart};
        return systemError(RecorderFault::Open, err);
    }
    // CREATE_ALWAYS keeps what was there: cut it to nothing first.
    DWORD err = ::SetEndOfFile(file) ? ERROR_SUCCESS : ::GetLastError();
    if (err == ERROR_SUCCESS) err = appendWhole(file, readingCsvHeader());
    if (!::CloseHandle(file) && err == ERROR_SUCCESS) err = ::GetLastError();
    if (err != ERROR_SUCCESS) return systemError(RecorderFault::Open, err);
    return std::unique_ptr<ReadingRecorder>(
        new ReadingRecorder(std::make_unique<SystemFile>(SystemFile{wide}), path));
}

std::optional<RecorderError> ReadingRecorder::close() {
    if (!file_) return std::nullopt;
    if (waitingRows_ > 0) {
        if (auto error = writeWhole({})) return error;
        if (waitingRows_ > 0) return RecorderError{RecorderFault::Close, waitReason_};
    }
    // Each row's handle was closed, and checked, after its write.
    file_.reset();
    failed_ = true;  // nothing more is written
    return std::nullopt;
}

std::optional<RecorderError> ReadingRecorder::append(const ReadingRecord& record) {
    if (failed_) return RecorderError{RecorderFault::Write, "the recording has stopped"};
    return writeWhole(readingCsvLine(record));
}

// Adds `text` (one row, or nothing) behind the rows waiting and writes them all.
std::optional<RecorderError> ReadingRecorder::writeWhole(const std::string& text) {
    const long long adding = text.empty() ? 0 : 1;
    HANDLE file = openForAppend(file_->path, OPEN_EXISTING);
    DWORD err = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (err == ERROR_SUCCESS) {
        err = appendWhole(file, waiting_ + text);
        if (!::CloseHandle(file) && err == ERROR_SUCCESS) err = ::GetLastError();
    }
    if (err == ERROR_SUCCESS) {
        rows_ += waitingRows_ + adding;
        waiting_.clear();
        waitingRows_ = 0;
        waitReason_.clear();
        return std::nullopt;
    }
    if (heldByAnother(err)) {
        waiting_ += text;
        waitingRows_ += adding;
        waitReason_ = kHeldByAnother;
        return std::nullopt;
    }
    failed_ = true;
    return systemError(RecorderFault::Write, err);
}

}  // namespace nivo
