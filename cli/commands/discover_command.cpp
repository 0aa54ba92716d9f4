#include "cli/commands/discover_command.h"

#include "cli/interrupt.h"
#include "cli/output.h"
#include "core/discovery/discovery_loop.h"
#include "core/discovery/discovery_text.h"
#include "core/discovery/probe_clients.h"
#include "core/discovery/probe_timing.h"

namespace nivo::cli {

ExitStatus runDiscover(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const SerialTarget& serial = *inv.serial;
    const discovery::Probe typed{{serial.baud, serial.frame}, inv.unit};
    const discovery::Sweep sweep =
        inv.thorough ? discovery::Sweep::Thorough : discovery::Sweep::Quick;
    const std::vector<discovery::Probe> order = discovery::probeOrder(typed, sweep);
    const Seconds allowance = inv.allowance.value_or(discovery::kDefaultAllowance);

    out.message("Searching " + serial.device + ": " + std::to_string(order.size()) +
                " probes, at most " +
                discovery::timeLeftText(discovery::floorOf(order, allowance)) + "...");
    const auto onProbe = [&](const discovery::Progress& p) {
        out.progress("probe " + std::to_string(p.index + 1) + " of " + std::to_string(p.total) +
                     ", " + discovery::timeLeftText(p.timeLeft) + " left");
        if (!inv.verbose) return;
        out.message("Trying " + discovery::probeText(p.probe) + " (" + std::to_string(p.index + 1) +
                    " of " + std::to_string(p.total) + ")");
    };
    const discovery::Outcome outcome = discovery::runDiscovery(
        order, allowance, discovery::serialProbeClients(serial.device, interrupt.wake()),
        *interrupt.wake(), onProbe);
    out.endProgress();

    if (outcome.found) {
        out.data(discovery::foundText(*outcome.found) + "\n");
        return ExitStatus::Success;
    }
    out.message(discovery::triedText(serial.device, order, outcome));
    if (outcome.cancelled) return ExitStatus::Interrupted;
    if (sweep == discovery::Sweep::Quick && !outcome.portFailed())
        out.message("--thorough tries every slave ID at every setting.");
    return ExitStatus::NoAnswer;
}

}  // namespace nivo::cli
