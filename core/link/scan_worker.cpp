#include "core/link/scan_worker.h"

#include "core/traffic/traffic_origin.h"

namespace nivo::scan {

Outcome runSlaveScan(modbus::ModbusClient& client, const std::atomic<bool>& cancel,
                     std::chrono::milliseconds pause, const Clock& clock,
                     const std::function<void(int address)>& onProbe) {
    return runSlaveScan(client, cancel, pause, clock, onProbe, kFirstAddress);
}

Outcome runSlaveScan(modbus::ModbusClient& client, const std::atomic<bool>& cancel,
                     std::chrono::milliseconds pause, const Clock& clock,
                     const std::function<void(int address)>& onProbe, int firstAddress) {
    const TrafficOriginScope origin(kOriginScan);
    Outcome outcome;
    for (int address = firstAddress; address <= kLastAddress; ++address) {
        if (cancel.load(std::memory_order_acquire)) {
            outcome.cancelled = true;
            break;
        }
        if (onProbe) onProbe(address);
        // A TCP client without keep-open drops its connection after a probe that timed out;
        // like the device link before each request, open it again, or every later probe would
        // fail without reaching the station. An open that fails makes this probe fail.
        if (!client.isOpen()) (void)client.open();
        const modbus::RequestResult r =
            client.request(modbus::readHoldingRegisters(kProbeRegister, kProbeCount), address);
        if (r.answered()) {
            outcome.found = address;
            outcome.cancelled = cancel.load(std::memory_order_acquire);
            break;
        }
        // The pause only separates probes: none after the last one, and none once cancelled,
        // since no probe follows then.
        if (address == kLastAddress) break;
        if (cancel.load(std::memory_order_acquire)) {
            outcome.cancelled = true;
            break;
        }
        clock.sleepFor(pause);
    }
    return outcome;
}

}  // namespace nivo::scan
