#pragma once
// `read --mqtt`: nivo-cli as a gateway. Every station the command line names is read (once, --count
// times, or every --every seconds until Ctrl+C), each reading published as it arrives, and each
// station's state kept in its retained status topic. Standard output stays empty; what happens
// to the broker and the stations is said on standard error.
// Thread: the main thread; the buses are read on a bounded pool, the broker is served by the
// gateway's own thread.
#include "cli/exit_status.h"
#include "cli/options.h"

namespace nivo::cli {

class Interrupt;
class Output;

// How long the end waits for the broker to take what is still waiting: after the last reads, and
// after Ctrl+C (well inside the interrupt's grace before it ends the process).
inline constexpr Seconds kFinalDeliveryWait{30};
inline constexpr Seconds kInterruptedDeliveryWait{3};

[[nodiscard]] ExitStatus runGateway(const Invocation& inv, Output& out, const Interrupt& interrupt);

// How a gateway ends: any message that never reached the broker (a reading the queue dropped,
// one the client refused, or what was still waiting at the end) is output lost, whatever else
// happened; then a stop request; then the stations' worst outcome.
[[nodiscard]] ExitStatus gatewayStatus(long long lostMessages, bool stopped, ExitStatus stations);

}  // namespace nivo::cli
