#pragma once
// A folder on a disk that can be made full, for saves that must fail honestly. POSIX: a small
// tmpfs or a file-size limit (full_disk_posix.h). Windows has no disk that a test may fill
// (no tmpfs, no file-size limit): FullDisk::kPossible is false there, every test that needs
// one skips first thing, saying why, and the members below only let it build.
#if defined(_WIN32)
#include <string>
#include <vector>

namespace nivo::test {
struct FullDisk {
    static constexpr bool kPossible = false;
    [[nodiscard]] bool ready() const { return false; }
    [[nodiscard]] std::string how() const { return "none on Windows"; }
    [[nodiscard]] std::string path(const std::string& name) const { return name; }
    void put(const std::string& /*name*/, const std::string& /*content*/) const {}
    [[nodiscard]] std::string contents(const std::string& /*name*/) const { return {}; }
    [[nodiscard]] std::vector<std::string> names() const { return {}; }
    void fill(size_t /*leave*/ = 0) {}
    [[nodiscard]] bool mounted() const { return false; }
    [[nodiscard]] bool full() const { return false; }
    void makeRoom() {}
};
}  // namespace nivo::test
#else
#include "tests/support/full_disk_posix.h"
#endif
