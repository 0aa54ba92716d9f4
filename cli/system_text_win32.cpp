// Windows: the wide command line (GetCommandLineW, split as the C runtime does by
// CommandLineToArgvW), the wide environment (_wgetenv), wide file names (_wfopen), and the
// console's output code page set to UTF-8 (SetConsoleOutputCP) and standard error's console to
// virtual-terminal processing (SetConsoleMode) while the program runs.
#include <windows.h>
// After <windows.h>: CommandLineToArgvW needs its types.
#include <shellapi.h>

#include <io.h>

#include <QString>
#include <cerrno>
#include <optional>

#include "cli/system_text.h"

namespace nivo::cli {
namespace {

// `text` in the ANSI code page, or nullopt when the code page cannot spell all of it.
std::optional<std::string> codePageText(const std::wstring& text) {
    const int size = static_cast<int>(text.size());
    BOOL lossy = FALSE;
    const int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size,
                                            nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), bytes,
                          nullptr, &lossy);
    return out;
}

}  // namespace

Utf8Console::Utf8Console() {
    // A console before Windows 10 refuses the mode: then the progress line is left out.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        previousErrorMode_ = mode;
    }
    // No console (output to a file or a pipe, or a service): the bytes are UTF-8 as they are.
    const UINT current = ::GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8) return;
    if (::SetConsoleOutputCP(CP_UTF8)) previous_ = current;
}

Utf8Console::~Utf8Console() {
    // The console is the user's shell's too: give it back its code page and mode. Nothing is
    // left to tell of a failure here.
    if (previous_ != 0) (void)::SetConsoleOutputCP(previous_);
    if (previousErrorMode_) {
        (void)::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE),
                               static_cast<DWORD>(*previousErrorMode_));
    }
}

bool takesLineControls(std::FILE* stream) {
    const intptr_t handle = ::_get_osfhandle(::_fileno(stream));
    DWORD mode = 0;
    return handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::vector<std::string> commandArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Without the wide command line, the ANSI one is all there is.
    if (wide == nullptr) return {argv + 1, argv + argc};
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i)
        out.push_back(QString::fromWCharArray(wide[i]).toStdString());
    ::LocalFree(wide);
    return out;
}

std::optional<std::string> environmentText(const std::string& name) {
    const wchar_t* value = ::_wgetenv(QString::fromStdString(name).toStdWString().c_str());
    if (value == nullptr) return std::nullopt;
    return QString::fromWCharArray(value).toStdString();
}

std::FILE* openForReading(const std::string& path) {
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    // Windows refuses to open a folder as "access denied"; the reason is that it is a folder.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return nullptr;
    }
    return ::_wfopen(wide.c_str(), L"rb");
}

std::string narrowPath(const std::string& path) {
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    if (auto spelt = codePageText(wide)) return *spelt;
    std::wstring shortForm(MAX_PATH, L'\0');
    const DWORD chars =
        ::GetShortPathNameW(wide.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
    // No short form (the file is missing, or the volume keeps no 8.3 names): the library says
    // what it makes of the name.
    if (chars > 0 && chars < shortForm.size()) {
        shortForm.resize(chars);
    } else {
        shortForm = wide;
    }
    return codePageText(shortForm).value_or(path);
}

}  // namespace nivo::cli
