// The stop request on POSIX: SIGINT and SIGTERM blocked everywhere and taken by one thread in
// sigwait, so no work runs inside a signal handler.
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

// What each stop signal says and exits with. Another of them during the grace leaves at once.
struct StopSignalText {
    int signal;
    std::string_view stopping;
    std::string_view leaving;
    ExitStatus status;
};
constexpr StopSignalText kStopSignals[] = {
    {SIGINT, "nivo-cli: stopping after the request under way; Ctrl+C again to leave at once\n",
     "nivo-cli: interrupted\n", ExitStatus::Interrupted},
    {SIGTERM,
     "nivo-cli: terminated: stopping after the request under way; a second signal leaves "
     "at once\n",
     "nivo-cli: terminated\n", ExitStatus::Terminated},
};

const StopSignalText& textOf(int signal) {
    for (const StopSignalText& t : kStopSignals) {
        if (t.signal == signal) return t;
    }
    return kStopSignals[0];
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const StopSignalText& t : kStopSignals)
        sigaddset(&set, t.signal);
    return set;
}

// Standard error straight from the waiting thread: one write, no lock another thread may hold.
void say(std::string_view line) {
    (void)!write(STDERR_FILENO, line.data(), line.size());
}

[[noreturn]] void leaveNow(int signal) {
    // Nothing half-written can be lost: every line is flushed as soon as it is written.
    say(textOf(signal).leaving);
    _exit(code(textOf(signal).status));
}

// Waits up to the grace period for another stop signal; false when the time ran out first.
bool secondSignal(const sigset_t& set) {
    const auto grace = std::chrono::duration_cast<std::chrono::seconds>(Interrupt::kHardExitGrace);
    timespec left{static_cast<time_t>(grace.count()), 0};
    const auto end = std::chrono::steady_clock::now() + Interrupt::kHardExitGrace;
    for (;;) {
        if (sigtimedwait(&set, nullptr, &left) > 0) return true;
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
    const sigset_t set = stopSet();
    // Threads started later inherit the mask, so only the waiting thread ever takes the signals.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Detached: it waits for the whole life of the process and must never keep it alive.
    std::thread([cancel = cancel_, flag = flag_, atPrompt = atPrompt_, wake = wake_,
                 which = signal_, set] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) return;
        which->store(signal);
        flag->store(true);
        // At a question nothing was sent yet: there is nothing to wait for.
        if (atPrompt->load()) leaveNow(signal);
        cancel->set();
        wake->raise();
        say(textOf(signal).stopping);
        // A second signal, or the main thread still stuck inside a request after the grace.
        (void)secondSignal(set);
        leaveNow(signal);
    }).detach();
}

ExitStatus Interrupt::stoppedStatus() const {
    return textOf(signal_->load()).status;
}

}  // namespace nivo::cli
