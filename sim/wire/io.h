#pragma once
// What the servers share on the wire: sending a reply as the station's faults shape it (late,
// byte by byte), giving way to the stop signal at every wait.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "modbus/transport/wake_signal.h"
#include "sim/faults.h"

namespace nivo::sim {

// A peer that takes no byte for this long is not reading; the reply is dropped.
inline constexpr std::chrono::milliseconds kWriteStallLimit{200};

// Sends `bytes` whole, or says false (the peer is gone or takes nothing, the stop was raised).
using WriteBytes = std::function<bool(std::span<const uint8_t> bytes)>;

// Sends a reply as the transmission says (delay, byte by byte) through `write`; false when the
// stop was raised meanwhile or a write failed.
[[nodiscard]] bool transmit(const WriteBytes& write, const Transmission& t,
                            const modbus::WakeSignal& stop);

}  // namespace nivo::sim
