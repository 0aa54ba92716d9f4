#include "cli/open_files.h"

#include <algorithm>

namespace nivo::cli {
namespace {

// A station's socket, and one more while a host name is looked up as it connects.
constexpr long kDescriptorsPerJob = 2;
// Kept free for what the program opens besides the stations (a hosts file, the name service's
// files, the standard streams reopened by a library).
constexpr long kSpareDescriptors = 8;

}  // namespace

JobBound boundJobsByOpenFiles(int requested, long limit, long inUse) {
    const long room = (limit - inUse - kSpareDescriptors) / kDescriptorsPerJob;
    if (room >= requested) return {requested, std::nullopt};
    const int jobs = static_cast<int>(std::max(room, 1L));
    return {jobs, "reading " + std::to_string(jobs) + " stations at a time, not " +
                      std::to_string(requested) + ": the open-file limit of " +
                      std::to_string(limit) + " leaves room for no more"};
}

}  // namespace nivo::cli
