#pragma once
// Short texts for error messages: an errno value and a duration in seconds.
#include <string>

#include "modbus/client.h"

namespace nivo::modbus {

// The system's description of an errno value, safe to call from any thread. Errors are errno
// values on every platform: the Windows forms of the transports turn the Win32 and Winsock codes
// they meet into the nearest errno (win32_error.h), and describe them as glibc does.
[[nodiscard]] std::string errnoText(int err);

// "0.5 s", "3 s": the shortest decimal form, as people write time-outs.
[[nodiscard]] std::string secondsText(Seconds s);

}  // namespace nivo::modbus
