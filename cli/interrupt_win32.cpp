// The stop request on Windows: the console's control events through SetConsoleCtrlHandler.
// Ctrl+C and Ctrl+Break are the SIGINT of POSIX; closing the console window, logging off and a
// shutdown (CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT) are its SIGTERM. Windows
// calls the handler on a thread of its own, so, as on POSIX, no work runs in a signal's
// context: the handler only raises the stop and wakes the waits. For Ctrl+C and Ctrl+Break it
// returns at once and a watch thread ends the process after the grace period or at a second
// event; for the closing events Windows ends the process as soon as the handler returns (and
// after about five seconds whatever it does), so the handler itself waits for the orderly end.
#include <windows.h>

#include <mutex>
#include <string_view>
#include <thread>

#include "cli/interrupt.h"

namespace nivo::cli {
namespace {

struct StopEventText {
    DWORD event;
    std::string_view stopping;
    std::string_view leaving;
    ExitStatus status;
};
constexpr std::string_view kInterrupting =
    "nivo-cli: stopping after the request under way; Ctrl+C again to leave at once\n";
constexpr std::string_view kTerminating =
    "nivo-cli: terminated: stopping after the request under way; a second signal leaves at "
    "once\n";
constexpr StopEventText kStopEvents[] = {
    {CTRL_C_EVENT, kInterrupting, "nivo-cli: interrupted\n", ExitStatus::Interrupted},
    {CTRL_BREAK_EVENT, kInterrupting, "nivo-cli: interrupted\n", ExitStatus::Interrupted},
    {CTRL_CLOSE_EVENT, kTerminating, "nivo-cli: terminated\n", ExitStatus::Terminated},
    {CTRL_LOGOFF_EVENT, kTerminating, "nivo-cli: terminated\n", ExitStatus::Terminated},
    {CTRL_SHUTDOWN_EVENT, kTerminating, "nivo-cli: terminated\n", ExitStatus::Terminated},
};

const StopEventText* textOf(DWORD event) {
    for (const StopEventText& t : kStopEvents) {
        if (t.event == event) return &t;
    }
    return nullptr;
}

// What the handler reaches: Windows calls a plain function, so the one Interrupt of the process
// leaves its shared parts here. Written once, before the handler is installed.
struct HandlerState {
    std::shared_ptr<CancelSignal> cancel;
    std::shared_ptr<std::atomic<bool>> flag;
    std::shared_ptr<std::atomic<bool>> atPrompt;
    std::shared_ptr<std::atomic<int>> which;
    std::shared_ptr<modbus::WakeSignal> wake;
    HANDLE second = nullptr;  // set by an event after the first: leave at once
};
HandlerState* state = nullptr;

// Standard error straight from the handler's thread: one write, no lock another thread may hold.
void say(std::string_view line) {
    DWORD written = 0;
    (void)::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(),
                      static_cast<DWORD>(line.size()), &written, nullptr);
}

[[noreturn]] void leaveNow(const StopEventText& text) {
    // Nothing half-written can be lost: every line is flushed as soon as it is written.
    say(text.leaving);
    ::ExitProcess(static_cast<UINT>(code(text.status)));
}

// Waits up to the grace period for a second event, then ends the process.
[[noreturn]] void leaveAfterGrace(const StopEventText& text) {
    const auto grace =
        std::chrono::duration_cast<std::chrono::milliseconds>(Interrupt::kHardExitGrace);
    (void)::WaitForSingleObject(state->second, static_cast<DWORD>(grace.count()));
    leaveNow(text);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    const StopEventText* text = textOf(event);
    if (text == nullptr) return FALSE;
    // Any event after the first: the user insists.
    if (state->flag->exchange(true)) {
        (void)::SetEvent(state->second);
        return TRUE;
    }
    state->which->store(static_cast<int>(event));
    // At a question nothing was sent yet: there is nothing to wait for.
    if (state->atPrompt->load()) leaveNow(*text);
    state->cancel->set();
    state->wake->raise();
    say(text->stopping);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        std::thread([text] { leaveAfterGrace(*text); }).detach();
        return TRUE;
    }
    // The process ends when this returns: the orderly end runs on the main thread meanwhile.
    leaveAfterGrace(*text);
}

}  // namespace

Interrupt::Interrupt() {
    // One Interrupt per process, made first thing in main; it lives until the process ends.
    static HandlerState shared{cancel_, flag_, atPrompt_,
                               signal_, wake_, ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    state = &shared;
    (void)::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ExitStatus Interrupt::stoppedStatus() const {
    const StopEventText* text = textOf(static_cast<DWORD>(signal_->load()));
    return text != nullptr ? text->status : ExitStatus::Interrupted;
}

}  // namespace nivo::cli
