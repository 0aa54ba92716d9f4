#pragma once
// The probing loop of the slave ID scan: unit ids 1 to 255 in order, one holding register at
// address 0 each, until one answers or the scan is cancelled. No Qt and no window: the scan
// window and the benchmark run this same loop.
// Thread: the scan worker; `cancel` is the only value another thread writes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/clock.h"
#include "modbus/client.h"

namespace nivo::scan {

inline constexpr int kFirstAddress = 1;
inline constexpr int kLastAddress = 255;
inline constexpr uint16_t kProbeRegister = 0;
inline constexpr uint16_t kProbeCount = 1;
// Between two probes, so that a slow station is not flooded.
inline constexpr std::chrono::milliseconds kPause{50};
// What a scan that found nothing says, and one whose client did not open, wherever they are
// shown (UTF-8).
inline constexpr const char* kNoDeviceFoundText =
    "\u274C  No NIVO device found on addresses 1-255.";
inline constexpr const char* kOpenFailedText =
    "Could not open connection for scanning.\nCheck your connection settings.";

struct Outcome {
    std::optional<int> found;  // the first address that answered normally
    bool cancelled = false;    // the loop stopped on the cancel flag (found may still be set)
};

// Probes each address in turn; `onProbe(address)` runs just before each probe. Any normal
// answer counts as found, whatever the register holds; error responses and raised errors count as
// no answer. A cancel lets the probe in flight run to its end and stops before the next one; the
// probe in flight still counts if it is answered. `pause` separates consecutive probes. A client
// that closed itself after a failed probe is opened again before the next one.
[[nodiscard]] Outcome runSlaveScan(modbus::ModbusClient& client, const std::atomic<bool>& cancel,
                                   std::chrono::milliseconds pause, const Clock& clock,
                                   const std::function<void(int address)>& onProbe);
// The same loop from `firstAddress` on, so that a scan for every answering address can go on
// past the one found.
[[nodiscard]] Outcome runSlaveScan(modbus::ModbusClient& client, const std::atomic<bool>& cancel,
                                   std::chrono::milliseconds pause, const Clock& clock,
                                   const std::function<void(int address)>& onProbe,
                                   int firstAddress);

}  // namespace nivo::scan
