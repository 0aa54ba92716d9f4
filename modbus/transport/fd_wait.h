#pragma once
// Waiting on one file descriptor until a deadline, with poll: the POSIX forms of the serial line
// and the socket share it. POSIX only.
#include "modbus/transport/io_wait.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::modbus {

// Waits until `events` (POLLIN, POLLOUT) are possible on `fd` or the deadline passes. A deadline
// in the past still checks once without waiting. Interrupted waits resume. With a `wakeFd` (a
// WakeSignal's), the wait also ends, as Woken, as soon as that descriptor is readable; a raised
// wake outweighs a ready `fd`.
[[nodiscard]] WaitOutcome waitFor(int fd, short events, Clock::time_point deadline,
                                  int wakeFd = -1);

// The same, woken by `wake` (may be null): then Woken with ECANCELED, also when the signal has
// no descriptor (its wait ran to the deadline, and the flag still tells of the cancel).
[[nodiscard]] WaitOutcome waitFor(int fd, short events, Clock::time_point deadline,
                                  const WakeSignal* wake);

}  // namespace nivo::modbus
