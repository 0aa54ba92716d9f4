#pragma once
// Waiting on Windows handles until a deadline: the Windows forms of the serial line, the socket
// and the wake signal share it. Windows only.
#include <windows.h>

#include "modbus/transport/io_wait.h"

namespace nivo::modbus {

// The time left until `deadline` for a Win32 wait, in milliseconds: rounded up, so that a wait
// never ends before its deadline; 0 once it has passed; below INFINITE, so that a wait longer
// than that comes back early and its caller waits again.
[[nodiscard]] DWORD millisecondsUntil(Clock::time_point deadline);

// Waits until `io` is signalled (Ready), `wake` is (Woken; a signalled wake outweighs a ready
// `io`) or the deadline passes (TimedOut). `wake` may be null. A deadline in the past still
// checks once without waiting.
[[nodiscard]] WaitResult waitForHandles(HANDLE io, HANDLE wake, Clock::time_point deadline);

}  // namespace nivo::modbus
