/*
 * Holds the process's single lock for local-time work.
 */
#include "cli/local_time.h"

namespace nivo::cli {

// Made on first use, which C++ guards against racing threads.
std::mutex& localTimeMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace nivo::cli
