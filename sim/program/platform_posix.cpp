#include <pthread.h>
#include <signal.h>

#include "sim/program/platform.h"

namespace nivo::sim {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

const PlatformWords& platformWords() {
    static const PlatformWords words{
        "SIGINT or SIGTERM",
        "Modbus RTU on a new pseudo-terminal. Prints \"rtu /dev/pts/N\"; point\n"
        "                         the client at that path.",
        "--rtu PATH",
        "Modbus RTU on an existing serial device. Prints \"rtu PATH\".",
    };
    return words;
}

void catchStopRequests() {
    // Blocked before the station starts its threads, so that they inherit the mask and the
    // signals reach sigwait() below instead of killing the process mid-reply.
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader of our standard output (an announcement, "--log -") that went away must not kill
    // the station; the failed write is simply lost.
    ::signal(SIGPIPE, SIG_IGN);
}

void waitForStopRequest() {
    const sigset_t set = stopSignals();
    int received = 0;
    sigwait(&set, &received);
}

}  // namespace nivo::sim
