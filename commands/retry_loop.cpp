/*
 * Repeats an attempt until it finishes, the cancel signal is set or the time window closes, then
 * records that end in the result.
 */
#include "commands/retry_loop.h"

#include "commands/cancel_signal.h"
#include "commands/command_result.h"

namespace nivo {

LoopEnd runRetryLoop(const Clock& clock, const CancelSignal& cancel, const RetryTiming& timing,
                     const std::function<AttemptOutcome()>& attempt) {
    const Seconds start = clock.now();
    // Backdating shortens the first wait: with a spacing of 5 s and a backdate of 3 s, the first
    // attempt comes after about 2 s.
    Seconds last_attempt = start - timing.first_backdate;
    while (clock.now() - start < timing.window) {
        if (cancel.isSet()) return LoopEnd::Cancelled;
        const Seconds now = clock.now();
        if (now - last_attempt < timing.spacing) {
            clock.sleep_for(kRetryCheckInterval);
            continue;
        }
        last_attempt = now;
        if (attempt() == AttemptOutcome::Finished) return LoopEnd::Finished;
    }
    return LoopEnd::WindowOver;
}

void finishRun(CommandResult& result, LoopEnd end) {
    if (end == LoopEnd::WindowOver) {
        result.finishTimedOut();
        return;
    }
    // Cancelled and finished runs both end here.
    result.finish();
}

}  // namespace nivo
