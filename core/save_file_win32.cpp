// The whole-file save on Windows: a new file made beside the target (CREATE_NEW), written,
// flushed to the disk (FlushFileBuffers) and closed, then moved onto the target's name with
// MoveFileExW, which replaces the old file and returns only once the move is on the disk
// (MOVEFILE_WRITE_THROUGH). Paths go through the wide-character calls, so a folder named after
// a user such as "Jürgen" works whatever the system's code page.
#include <windows.h>

#include <QRandomGenerator>
#include <algorithm>
#include <string>

#include "core/save_file.h"
#include "modbus/transport/windows_error.h"

namespace nivo {
namespace {

constexpr int kNameTries = 100;  // temporary names to try before giving up on a name taken
constexpr int kNameBase = 36;
// One WriteFile takes at most a DWORD's worth.
constexpr qsizetype kMaxWrite = 1 << 30;

QString systemReason(DWORD code) {
    return QString::fromStdString(modbus::windowsErrorText(code));
}

std::wstring wide(const QString& path) {
    return path.toStdWString();
}

// Every byte, through short writes; 0 or the code of the failing write.
DWORD writeAll(HANDLE file, const char* data, qsizetype size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxWrite));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;  // a file that takes nothing would loop
        data += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

}  // namespace

void StagedFile::discard() {
    if (temporary_.isEmpty()) return;
    // What failed was reported; this only tidies up.
    (void)::DeleteFileW(wide(temporary_).c_str());
    temporary_.clear();
}

std::optional<QString> StagedFile::write(const QByteArray& bytes) {
    if (!temporary_.isEmpty()) return QStringLiteral("the file was written already");
    HANDLE file = INVALID_HANDLE_VALUE;
    QString name;
    for (int i = 0; i < kNameTries && file == INVALID_HANDLE_VALUE; ++i) {
        name = path_ + QLatin1Char('.') +
               QString::number(QRandomGenerator::global()->generate(), kNameBase);
        file = ::CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return systemReason(::GetLastError());
        }
    }
    if (file == INVALID_HANDLE_VALUE) return systemReason(ERROR_FILE_EXISTS);
    temporary_ = name;

    DWORD err = writeAll(file, bytes.constData(), bytes.size());
    if (err == ERROR_SUCCESS && !::FlushFileBuffers(file)) err = ::GetLastError();
    // The close is checked too: a network share may report a lost write only here.
    if (!::CloseHandle(file) && err == ERROR_SUCCESS) err = ::GetLastError();
    if (err == ERROR_SUCCESS) return std::nullopt;
    discard();
    return systemReason(err);
}

std::optional<QString> StagedFile::commit() {
    if (temporary_.isEmpty()) return QStringLiteral("nothing was written");
    // The move itself is written through to the disk before the call returns: there is no
    // folder to sync afterwards, as there is on POSIX.
    if (!::MoveFileExW(wide(temporary_).c_str(), wide(path_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = ::GetLastError();
        discard();
        return systemReason(err);
    }
    temporary_.clear();
    return std::nullopt;
}

}  // namespace nivo
