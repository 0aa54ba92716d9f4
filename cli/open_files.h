#pragma once
// The open-file limit and a fleet's jobs: every station read at the same time holds a socket, so
// more jobs than the limit leaves room for would fail stations with "Too many open files" as if
// they were at fault.
// Thread: the main thread, before the fleet's threads start.
#include <optional>
#include <string>

namespace nivo::cli {

// Raises the soft limit of open files to the hard one (a user may, without privileges); the
// soft limit in force afterwards, or nullopt when it can't be read.
[[nodiscard]] std::optional<long> raiseOpenFileLimit();
// The descriptors this process has open now, or nullopt when they can't be counted.
[[nodiscard]] std::optional<long> openDescriptors();

// What a fleet may run at once: at most `requested`, at least 1.
struct JobBound {
    int jobs = 1;
    std::optional<std::string> note;  // said once when the jobs were lowered
};
// Pure: the jobs that fit in `limit` descriptors with `inUse` open already.
[[nodiscard]] JobBound boundJobsByOpenFiles(int requested, long limit, long inUse);
// The same for this process now; `requested` unchanged when the limit can't be read.
[[nodiscard]] JobBound boundJobsByOpenFiles(int requested);

}  // namespace nivo::cli
