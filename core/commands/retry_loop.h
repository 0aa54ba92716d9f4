#pragma once
// The loop both command workers share: attempts no closer than a spacing apart, a cancel test
// before each, a wait on the cancel signal between them (so a cancel ends the loop at once), and
// a time window after which no attempt starts.
// Thread: the worker's.
#include <chrono>
#include <functional>

#include "core/clock.h"

namespace nivo {

class CancelSignal;
class CommandResult;

enum class AttemptOutcome {
    Retry,     // try again after the spacing
    Finished,  // the run is over; the attempt has set the result texts it has
};

enum class LoopEnd { Finished, Cancelled, WindowOver };

struct RetryTiming {
    Seconds window;         // attempts start only while less than this has passed
    Seconds spacing;        // at least this between the starts of two attempts
    Seconds firstBackdate;  // the last attempt is taken to have started this long before the
                            // loop, so the first one starts at once
};

[[nodiscard]] LoopEnd runRetryLoop(const Clock& clock, const CancelSignal& cancel,
                                   const RetryTiming& timing,
                                   const std::function<AttemptOutcome()>& attempt);

// Records how the loop ended: a window that ran out is a time-out, anything else plain done.
void finishRun(CommandResult& result, LoopEnd end);

}  // namespace nivo
