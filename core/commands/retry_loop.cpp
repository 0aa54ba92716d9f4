#include "core/commands/retry_loop.h"

#include <algorithm>

#include "core/commands/cancel_signal.h"
#include "core/commands/command_result.h"

namespace nivo {

LoopEnd runRetryLoop(const Clock& clock, const CancelSignal& cancel, const RetryTiming& timing,
                     const std::function<AttemptOutcome()>& attempt) {
    const Seconds start = clock.now();
    Seconds lastAttempt = start - timing.firstBackdate;
    while (clock.now() - start < timing.window) {
        if (cancel.isSet()) return LoopEnd::Cancelled;
        const Seconds now = clock.now();
        if (now - lastAttempt < timing.spacing) {
            // Until the next attempt is due or the window ends, whichever comes first; the clock
            // is asked again afterwards, as a test clock may have been moved on meanwhile.
            const Seconds due = std::min(lastAttempt + timing.spacing, start + timing.window);
            if (cancel.waitFor(due - now)) return LoopEnd::Cancelled;
            continue;
        }
        lastAttempt = now;
        if (attempt() == AttemptOutcome::Finished) return LoopEnd::Finished;
    }
    return LoopEnd::WindowOver;
}

void finishRun(CommandResult& result, LoopEnd end) {
    if (end == LoopEnd::WindowOver) {
        result.finishTimedOut();
        return;
    }
    result.finish();
}

}  // namespace nivo
