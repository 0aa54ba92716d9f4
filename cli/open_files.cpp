#include "cli/open_files.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace nivo::cli {
namespace {

// A station's socket, and one more while a host name is looked up as it connects.
constexpr long kDescriptorsPerJob = 2;
// Kept free for what the program opens besides the stations (a hosts file, the name service's
// files, the standard streams reopened by a library).
constexpr long kSpareDescriptors = 8;

}  // namespace

std::optional<long> raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // Refused (a hard limit above the kernel's own ceiling): the soft limit stands.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<long>(limit.rlim_cur);
}

std::optional<long> openDescriptors() {
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    if (error) return std::nullopt;
    return count - 1;  // the directory's own descriptor, open while it is listed
}

JobBound boundJobsByOpenFiles(int requested, long limit, long inUse) {
    const long room = (limit - inUse - kSpareDescriptors) / kDescriptorsPerJob;
    if (room >= requested) return {requested, std::nullopt};
    const int jobs = static_cast<int>(std::max(room, 1L));
    return {jobs, "reading " + std::to_string(jobs) + " stations at a time, not " +
                      std::to_string(requested) + ": the open-file limit of " +
                      std::to_string(limit) + " leaves room for no more"};
}

JobBound boundJobsByOpenFiles(int requested) {
    rlimit limit{};
    const std::optional<long> inUse = openDescriptors();
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || !inUse) {
        return {requested, std::nullopt};
    }
    return boundJobsByOpenFiles(requested, static_cast<long>(limit.rlim_cur), *inUse);
}

}  // namespace nivo::cli
