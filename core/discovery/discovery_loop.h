#pragma once
// The station search: probes in the order given, each a read of register 0 at one (baud rate,
// frame, slave ID), until a station answers twice. No Qt and no window: the Find Station window,
// nivo-cli and the benchmark run this same loop.
// Thread: the search's own worker; `cancel` is the only value another thread touches.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/discovery/probe_order.h"
#include "modbus/client.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::discovery {

// Makes the client for the probes at one setting, unopened, waiting `responseTimeout` for an
// answer to begin. The program's clients are serial ones woken by the search's cancel
// (probe_clients.h); a test hands clients over a virtual line.
using ClientFactory = std::function<std::unique_ptr<modbus::ModbusClient>(const LineSetting& line,
                                                                          Seconds responseTimeout)>;

struct Progress {
    size_t index = 0;  // of the probe about to go out, from 0
    size_t total = 0;
    Probe probe;
    Seconds timeLeft{0};  // the floors of this probe and every later one
};

// A setting whose port would not open (an adapter that cannot run at that rate, say); its probes
// were left out.
struct SkippedLine {
    LineSetting line;
    modbus::Error why;
};

struct Outcome {
    std::optional<Probe> found;  // answered twice, the second time to the confirming read
    bool cancelled = false;
    size_t probes = 0;  // probes sent, confirming reads not counted
    std::vector<SkippedLine> skipped;
    // The port went away during the search (an adapter unplugged): why it would not open again.
    // The search stopped there.
    std::optional<modbus::Error> lost;

    // The port itself is the problem, not the station: no setting opened at all, or the port
    // went away.
    [[nodiscard]] bool portFailed() const {
        return !cancelled && !found && (lost || (probes == 0 && !skipped.empty()));
    }
};

// Whether an answer tells of a station at the probed settings: a normal reply or an exception,
// which the client took only from the probed slave ID with a correct CRC. A reply that failed
// its checks (garbage from another baud rate, parity errors, another ID) is no station.
[[nodiscard]] bool answeredProbe(const modbus::RequestResult& r);

// Runs the probes in `order` with traffic origin "discover". One client serves consecutive probes
// at one setting and is closed before the next setting's is made. The first probe that is
// answered is asked once more at the same settings; only a second answer is a find, otherwise
// the search goes on. `cancel` ends the search at once, also in the middle of a probe (the
// clients' waits are woken by it); nothing is found then. A line lost in a probe is opened
// again at once, and a port that will not open again (or, when a setting would not open, at the
// last setting that did) has gone away: the search stops and says why. `onProbe` runs before
// each probe.
[[nodiscard]] Outcome runDiscovery(std::span<const Probe> order, Seconds allowance,
                                   const ClientFactory& makeClient,
                                   const modbus::WakeSignal& cancel,
                                   const std::function<void(const Progress&)>& onProbe);

}  // namespace nivo::discovery
