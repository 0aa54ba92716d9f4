#include "cli/interrupt.h"

#include <pthread.h>
#include <unistd.h>
#include <csignal>
#include <thread>

#include "cli/exit_status.h"

namespace nivo::cli {
namespace {

constexpr char kInterruptedLine[] = "nivo-cli: interrupted\n";

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

Interrupt::Interrupt() {
    const sigset_t set = interruptSet();
    // Threads started later inherit the mask, so only the waiting thread ever takes SIGINT.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Detached: it waits for the whole life of the process and must never keep it alive.
    std::thread([cancel = cancel_, flag = flag_, wake = wake_, set] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) return;
        flag->store(true, std::memory_order_release);
        cancel->set();
        wake->raise();
        std::this_thread::sleep_for(kHardExitGrace);
        // Still here: the main thread is stuck inside a request. Nothing half-written can be
        // lost, as every line is flushed as soon as it is written.
        (void)!write(STDERR_FILENO, kInterruptedLine, sizeof kInterruptedLine - 1);
        _exit(code(ExitStatus::Interrupted));
    }).detach();
}

}  // namespace nivo::cli
