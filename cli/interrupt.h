#pragma once
// A stop request for nivo-cli: Ctrl+C (SIGINT), or SIGTERM from a service manager (systemctl
// stop, docker stop, timeout), which gets the same orderly end. Both are blocked in every thread
// and taken by one thread waiting in sigwait, so no work ever runs inside a signal handler. The
// signal sets the cancel signal, which ends a command's attempts as the command dialog's Cancel
// does and wakes every wait on it, and raises the wake that ends a read's or a station search's
// wait for a reply at once. If the work is still stuck in a request after a grace period, or a
// second signal comes first, the waiting thread ends the process with the signal's status. At a
// question to the user nothing has been sent, so a signal there ends the process at once.
// On Windows the console's events take the signals' places (interrupt_win32.cpp): Ctrl+C and
// Ctrl+Break are SIGINT's, closing the console window, logging off and a shutdown SIGTERM's.
// Thread: construct on the main thread before any other thread starts; the rest from any thread.
#include <atomic>
#include <chrono>
#include <memory>

#include "cli/exit_status.h"
#include "core/commands/cancel_signal.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::cli {

class Interrupt {
public:
    // Longer than the command dialog's 2 s wait for a worker after a cancel, so that wait ends
    // first and its result is reported; only a request that is still stuck after it is cut off.
    static constexpr std::chrono::seconds kHardExitGrace{5};

    Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    [[nodiscard]] std::shared_ptr<CancelSignal> cancel() const { return cancel_; }
    // The same, as the flag the slave ID scan reads.
    [[nodiscard]] const std::atomic<bool>& flag() const { return *flag_; }
    // The same, as the station search's cancel.
    [[nodiscard]] std::shared_ptr<const modbus::WakeSignal> wake() const { return wake_; }
    [[nodiscard]] bool interrupted() const { return flag_->load(); }
    // What a command that ended on the stop request exits with: 130 after Ctrl+C, 143 after
    // SIGTERM (128 + the signal, as a shell reports a process the signal ended).
    [[nodiscard]] ExitStatus stoppedStatus() const;

    // While alive, the main thread waits for the user's answer: Ctrl+C ends the process at once.
    class AtPrompt {
    public:
        explicit AtPrompt(const Interrupt& interrupt) : flag_(*interrupt.atPrompt_) {
            flag_.store(true);
        }
        ~AtPrompt() { flag_.store(false); }
        AtPrompt(const AtPrompt&) = delete;
        AtPrompt& operator=(const AtPrompt&) = delete;

    private:
        std::atomic<bool>& flag_;
    };

private:
    std::shared_ptr<CancelSignal> cancel_ = std::make_shared<CancelSignal>();
    // Set before the cancel signal; read and written in sequential order with atPrompt_, so that
    // of a Ctrl+C and a prompt that start together one always sees the other.
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> atPrompt_ = std::make_shared<std::atomic<bool>>(false);
    // The signal that asked for the stop; stored before flag_ is set.
    std::shared_ptr<std::atomic<int>> signal_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<modbus::WakeSignal> wake_ = std::make_shared<modbus::WakeSignal>();
};

}  // namespace nivo::cli
