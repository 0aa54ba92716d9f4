// Windows sets no limit on the sockets a process opens (the C runtime's limit is on its own
// FILE streams, which a station's socket is not): there is nothing to raise, and the jobs the
// user asked for all run.
#include "cli/open_files.h"

namespace nivo::cli {

std::optional<long> raiseOpenFileLimit() {
    return std::nullopt;
}

std::optional<long> openDescriptors() {
    return std::nullopt;
}

JobBound boundJobsByOpenFiles(int requested) {
    return {requested, std::nullopt};
}

}  // namespace nivo::cli
