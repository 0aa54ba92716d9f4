#pragma once
// What a station search says, wherever it is shown (the Find Station window, nivo-cli). Pure.
#include <span>
#include <string>

#include "core/discovery/discovery_loop.h"

namespace nivo::discovery {

// "Found station {id} at {baud} baud, {frame}"
[[nodiscard]] std::string foundText(const Probe& found);

// "9600 baud, 8-N-1, slave ID 7": the probe going out.
[[nodiscard]] std::string probeText(const Probe& probe);

// "42, 1 and 247": the slave IDs a quick search tries at every setting (kLikelyUnits).
[[nodiscard]] std::string likelyUnitsText();

// "12 s", "8 min 54 s": a time left, rounded up to the next whole second ("under 1 s" below
// one).
[[nodiscard]] std::string timeLeftText(Seconds left);

// What a search that found nothing tried, in whole sentences, one a line: "No station answered
// on /dev/ttyUSB0.", the probes sent, at which baud rates and frames, which slave IDs, and each
// setting the port would not take and why. A cancelled search says how far it got, a port that
// went away how far the search got before it did and why it would not open again.
[[nodiscard]] std::string triedText(const std::string& device, std::span<const Probe> order,
                                    const Outcome& outcome);

}  // namespace nivo::discovery
