#pragma once
// Short texts for error messages: an errno value and a duration in seconds.
#include <string>

#include "modbus/client.h"

namespace nivo::modbus {

// The system's description of an errno value, safe to call from any thread.
[[nodiscard]] std::string errnoText(int err);

// "0.5 s", "3 s": the shortest decimal form, as people write time-outs.
[[nodiscard]] std::string secondsText(Seconds s);

}  // namespace nivo::modbus
