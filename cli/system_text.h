#pragma once
// The text nivo-cli takes from the system and hands back, as UTF-8 everywhere in the program:
// its arguments, its environment (a password), the names of files it reads, and what it writes
// to the console. On Linux all
// of it is UTF-8 already. On Windows the arguments come from the wide command line (argv holds
// them in the ANSI code page, which has no "²" or "ü" on many machines), the environment comes
// from its wide form too, files open through
// the wide-character calls, and the console is switched to UTF-8 output while the program runs
// so that "W/m²" and "°C" print as they are, whatever code page the console had.
// The system's side is system_text_posix.cpp or system_text_win32.cpp.
// Thread: the main thread, at the start of main.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace nivo::cli {

// While alive, the console shows UTF-8 output, and a console on standard error takes the
// progress line's controls (Windows: its virtual-terminal processing on, without which "\x1b[K"
// shows as "←[K"); the code page and the mode it had come back afterwards.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned previous_ = 0;  // the console's output code page before; 0 when none was changed
    std::optional<unsigned long> previousErrorMode_;  // standard error's console mode, if changed
};

// Whether `stream` is a terminal that takes the progress line's controls ("\r", and "\x1b[K" to
// erase to the line's end). POSIX: a terminal. Windows: a console with virtual-terminal
// processing on (Utf8Console turns it on where it can); never a file, a pipe or NUL, which the C
// runtime's isatty counts as a terminal.
[[nodiscard]] bool takesLineControls(std::FILE* stream);

// The program's arguments after its name, in UTF-8.
[[nodiscard]] std::vector<std::string> commandArguments(int argc, char** argv);

// The value of the environment variable `name`, in UTF-8; nullopt when it is not set.
[[nodiscard]] std::optional<std::string> environmentText(const std::string& name);

// Opens the file at the UTF-8 `path` for reading, as std::fopen does (errno set on failure).
[[nodiscard]] std::FILE* openForReading(const std::string& path);

// The UTF-8 `path` as a library that opens files with the C runtime's narrow calls can open it:
// on Windows those read names in the ANSI code page, so a name it cannot spell ("Jürgen" where
// the code page has no "ü") is given as its short 8.3 form. POSIX: the path as it is.
[[nodiscard]] std::string narrowPath(const std::string& path);

}  // namespace nivo::cli
