// POSIX: arguments, file names and the terminal are the locale's bytes, UTF-8 on every system
// nivo-cli runs on; nothing to convert.
#include "cli/system_text.h"

namespace nivo::cli {

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

std::vector<std::string> commandArguments(int argc, char** argv) {
    return {argv + 1, argv + argc};
}

std::FILE* openForReading(const std::string& path) {
    return std::fopen(path.c_str(), "re");
}

}  // namespace nivo::cli
