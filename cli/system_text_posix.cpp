// POSIX: arguments, file names and the terminal are the locale's bytes, UTF-8 on every system
// nivo-cli runs on; nothing to convert.
#include "cli/system_text.h"

#include <unistd.h>

#include <cstdlib>

namespace nivo::cli {

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

bool takesLineControls(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

std::vector<std::string> commandArguments(int argc, char** argv) {
    return {argv + 1, argv + argc};
}

std::optional<std::string> environmentText(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::FILE* openForReading(const std::string& path) {
    return std::fopen(path.c_str(), "re");
}

std::string narrowPath(const std::string& path) {
    return path;
}

}  // namespace nivo::cli
