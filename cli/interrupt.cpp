#include "cli/interrupt.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string_view>
#include <thread>

#include "cli/exit_status.h"

namespace nivo::cli {
namespace {

constexpr std::string_view kInterruptedLine = "nivo-cli: interrupted\n";
constexpr std::string_view kStoppingLine =
    "nivo-cli: stopping after the request under way; Ctrl+C again to leave at once\n";

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// Standard error straight from the waiting thread: one write, no lock another thread may hold.
void say(std::string_view line) {
    (void)!write(STDERR_FILENO, line.data(), line.size());
}

[[noreturn]] void leaveNow() {
    // Nothing half-written can be lost: every line is flushed as soon as it is written.
    say(kInterruptedLine);
    _exit(code(ExitStatus::Interrupted));
}

// Waits up to the grace period for another SIGINT; false when the time ran out first.
bool secondInterrupt(const sigset_t& set) {
    const auto grace = std::chrono::duration_cast<std::chrono::seconds>(Interrupt::kHardExitGrace);
    timespec left{static_cast<time_t>(grace.count()), 0};
    const auto end = std::chrono::steady_clock::now() + Interrupt::kHardExitGrace;
    for (;;) {
        if (sigtimedwait(&set, nullptr, &left) == SIGINT) return true;
        if (errno != EINTR) return false;  // EAGAIN: the grace period is over
        const auto rest = end - std::chrono::steady_clock::now();
        if (rest <= std::chrono::steady_clock::duration::zero()) return false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
        constexpr long long kNsPerS = 1'000'000'000;
        left = {static_cast<time_t>(ns / kNsPerS), static_cast<long>(ns % kNsPerS)};
    }
}

}  // namespace

Interrupt::Interrupt() {
    const sigset_t set = interruptSet();
    // Threads started later inherit the mask, so only the waiting thread ever takes SIGINT.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Detached: it waits for the whole life of the process and must never keep it alive.
    std::thread([cancel = cancel_, flag = flag_, atPrompt = atPrompt_, wake = wake_, set] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) return;
        flag->store(true);
        // At a question nothing was sent yet: there is nothing to wait for.
        if (atPrompt->load()) leaveNow();
        cancel->set();
        wake->raise();
        say(kStoppingLine);
        // A second Ctrl+C, or the main thread still stuck inside a request after the grace.
        (void)secondInterrupt(set);
        leaveNow();
    }).detach();
}

}  // namespace nivo::cli
