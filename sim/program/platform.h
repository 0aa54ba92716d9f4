#pragma once
// What nivo-station-sim says and does differently on each platform: the words of its help for
// the serial switches and for how it is stopped, and the stop itself. POSIX: SIGINT and SIGTERM
// taken by sigwait (platform_posix.cpp); Windows: the console's Ctrl+C, Ctrl+Break and close
// events (platform_win32.cpp).
#include <string_view>

namespace nivo::sim {

struct PlatformWords {
    std::string_view stopRequests;  // "SIGINT or SIGTERM"
    std::string_view ptyHelp;       // the --pty switch's description in the help
    std::string_view rtuSwitch;     // "--rtu PATH"
    std::string_view rtuHelp;       // its description
};

[[nodiscard]] const PlatformWords& platformWords();

// Before the station starts its threads: from now on a stop request (Ctrl+C, SIGTERM) only ends
// waitForStopRequest() instead of killing the process mid-reply, and a reader of standard output
// that went away does not kill it either.
void catchStopRequests();
// Blocks until the first stop request.
void waitForStopRequest();

}  // namespace nivo::sim
