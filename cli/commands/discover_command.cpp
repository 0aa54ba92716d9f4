/*
 * Runs the station search on a serial line and reports it. The probe order is worked out in full
 * first, because the announced count, the time estimate, the search and the closing summary all
 * use it. While the search runs, a callback shows its progress; afterwards the outcome decides
 * between a result on standard output and a message with a failing status.
 */
#include "cli/commands/discover_command.h"

#include "cli/interrupt.h"
#include "cli/output.h"
#include "core/discovery/discovery_loop.h"
#include "core/discovery/discovery_text.h"
#include "core/discovery/probe_clients.h"
#include "core/discovery/probe_timing.h"

namespace nivo::cli {
namespace {

// The baud rates, slave IDs and allowance limits are typed out here, so a change to the constants
// behind them must be repeated in this text.
const char* const kDiscover = R"(Usage: nivo-cli [CONNECTION] discover [--thorough] [--allowance S]

Finds a station whose serial settings are not known, on the serial line of
--serial DEVICE: probes each baud rate (1200 to 38400) and frame (8-N-1, 8-E-1)
with a read of register 0 and stops at the first slave ID that answers twice.
Writes "Found station ID at BAUD baud, FRAME"; otherwise what was tried, on
standard error, with status 3.

Order: the connection's --baud, --frame and --unit (or their defaults) first,
then 19200 baud, 8-E-1, slave ID 42, then every setting with slave IDs 42, 1,
247 and the --unit one.

  --thorough           then every slave ID from 1 to 255 at every setting
  --allowance S        seconds a station may take to begin its answer, on top of
                       the wire time (default 0.1, at most 60)

)";

}  // namespace

ExitStatus runDiscover(const Invocation& inv, Output& out, const Interrupt& interrupt) {
    const DiscoverOptions& o = inv.as<DiscoverOptions>();
    // Holds a value because checkDiscover refuses a command line without a serial target.
    const SerialTarget& serial = *inv.connection.serial;
    const discovery::Probe typed{{serial.baud, serial.frame}, inv.connection.unit};
    const discovery::Sweep sweep =
        o.thorough ? discovery::Sweep::Thorough : discovery::Sweep::Quick;
    const std::vector<discovery::Probe> order = discovery::probeOrder(typed, sweep);
    const Seconds allowance = o.allowance.value_or(discovery::kDefaultAllowance);

    out.message("Searching " + serial.device + ": " + std::to_string(order.size()) +
                " probes, at most " +
                discovery::timeLeftText(discovery::floorOf(order, allowance)) + "...");
    const auto onProbe = [&](const discovery::Progress& p) {
        // The index counts from 0: index 0 of 12 shows as "probe 1 of 12".
        out.progress("probe " + std::to_string(p.index + 1) + " of " + std::to_string(p.total) +
                     ", " + discovery::timeLeftText(p.timeLeft) + " left");
        // The progress display is updated for each probe; the lasting line about it is written
        // only with --verbose.
        if (!inv.connection.verbose) return;
        out.message("Trying " + discovery::probeText(p.probe) + " (" + std::to_string(p.index + 1) +
                    " of " + std::to_string(p.total) + ")");
    };
    // The clients and the search loop share one wake signal, so a single Ctrl+C reaches both.
    const discovery::Outcome outcome = discovery::runDiscovery(
        order, allowance, discovery::serialProbeClients(serial.device, interrupt.wake()),
        *interrupt.wake(), onProbe);
    // Ends the progress display before the result or the summary is written.
    out.endProgress();

    if (outcome.found) {
        out.data(discovery::foundText(*outcome.found) + "\n");
        return ExitStatus::Success;
    }
    out.message(discovery::triedText(serial.device, order, outcome));
    // Comes before the hint, so a search the user stopped does not suggest a longer one.
    if (outcome.cancelled) return ExitStatus::Interrupted;
    // A port that failed would fail the thorough search too, so the hint is left out then.
    if (sweep == discovery::Sweep::Quick && !outcome.portFailed())
        out.message("--thorough tries every slave ID at every setting.");
    return ExitStatus::NoAnswer;
}

std::string discoverHelp() {
    return kDiscover;
}

}  // namespace nivo::cli
