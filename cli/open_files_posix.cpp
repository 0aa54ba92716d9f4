// The open-file limit of POSIX: RLIMIT_NOFILE, and the descriptors open now from /proc.
#include <sys/resource.h>

#include <filesystem>
#include <system_error>

#include "cli/open_files.h"

namespace nivo::cli {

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

JobBound boundJobsByOpenFiles(int requested) {
    rlimit limit{};
    const std::optional<long> inUse = openDescriptors();
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || !inUse) {
        return {requested, std::nullopt};
    }
    return boundJobsByOpenFiles(requested, static_cast<long>(limit.rlim_cur), *inUse);
}

}  // namespace nivo::cli
