#pragma once
// The descriptors of this process, as /proc lists them: for tests that take a file away from
// under the code that holds it open.
#include <filesystem>
#include <string>
#include <system_error>

namespace nivo::test {

// This process's descriptor open on `path`, or -1.
inline int descriptorOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) return -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto linked = std::filesystem::read_symlink(entry.path(), error);
        if (!error && linked == target) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

}  // namespace nivo::test
