/*
 * Words the station search for people: the probe under way, the time left, a find, and the account
 * of a search that found nothing. That account is chosen from the outcome in a fixed order: a lost
 * port, a port that did not open, a cancel, then no answer. The last two also list the settings
 * that were left out. All functions build their text from their arguments and constants alone.
 */
#include "core/discovery/discovery_text.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/concat.h"
#include "core/discovery/probe_order.h"
#include "modbus/frame_codec.h"

namespace nivo::discovery {
namespace {

// "a", "a and b", "a, b and c".
std::string andList(const std::vector<std::string>& words) {
    std::string out;
    // With three words the separators are "" at i = 0, ", " at i = 1 and " and " at i = 2, where i
    // + 1 equals the size.
    for (size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return out;
}

std::string lineText(const LineSetting& line) {
    return std::to_string(line.baud) + " baud, " + line.frame;
}

bool wasSkipped(const Outcome& outcome, const LineSetting& line) {
    return std::any_of(outcome.skipped.begin(), outcome.skipped.end(),
                       [&](const SkippedLine& s) { return s.line == line; });
}

// "Tried 42 probes: 1200, ..., 38400 baud; 8-E-1 and 8-N-1; slave IDs 42, 1 and 247 at each."
std::string probesSentText(std::span<const Probe> order, const Outcome& outcome) {
    // The sets drop repeats and sort: baud rates by number, frames by text. The slave IDs are kept
    // in a vector, as their order is that of the search.
    std::set<int> bauds;
    std::set<std::string> frames;
    std::vector<int> units;  // in the order they were first tried
    for (const Probe& p : order) {
        // Probes at a skipped setting were never sent, so a baud rate or frame that occurs only
        // there must not be listed as tried.
        if (wasSkipped(outcome, p.line)) continue;
        bauds.insert(p.line.baud);
        frames.insert(p.line.frame);
        if (std::find(units.begin(), units.end(), p.unit) == units.end()) units.push_back(p.unit);
    }
    std::vector<std::string> baudWords;
    for (const int b : bauds)
        baudWords.push_back(std::to_string(b));
    const std::vector<std::string> frameWords(frames.begin(), frames.end());
    // The list holds no ID twice, so its size is the number of different IDs; at the maximum, one
    // phrase replaces the long list.
    const bool everyUnit = units.size() == static_cast<size_t>(modbus::kMaxUnitId);
    std::string unitPart;
    if (everyUnit) {
        unitPart = "every slave ID from 1 to 255";
    } else {
        std::vector<std::string> unitWords;
        for (const int u : units)
            unitWords.push_back(std::to_string(u));
        unitPart = (units.size() == 1 ? "slave ID " : "slave IDs ") + andList(unitWords);
    }
    // The IDs were tried "at each" only if there is more than one pairing: 1 baud rate with 2
    // frames gives 2, while 1 with 1 ends in a plain full stop.
    return "Tried " + std::to_string(outcome.probes) +
           (outcome.probes == 1 ? " probe" : " probes") + ": " + andList(baudWords) + " baud; " +
           andList(frameWords) + "; " + unitPart +
           (bauds.size() * frames.size() > 1 ? " at each." : ".");
}

}  // namespace

std::string likelyUnitsText() {
    std::vector<std::string> units;
    for (const int unit : kLikelyUnits)
        units.push_back(std::to_string(unit));
    return andList(units);
}

std::string foundText(const Probe& found) {
    return "Found station " + std::to_string(found.unit) + " at " +
           std::to_string(found.line.baud) + " baud, " + found.line.frame;
}

std::string probeText(const Probe& probe) {
    return lineText(probe.line) + ", slave ID " + std::to_string(probe.unit);
}

// Rounds up to whole seconds before splitting: 59.2 s becomes 60 and reads "1 min", 61 s reads "1
// min 1 s". Anything below 1 s, zero and negative values included, is caught before the rounding.
std::string timeLeftText(Seconds left) {
    constexpr long long kSecondsPerMinute = 60;
    if (left < Seconds(1)) return "under 1 s";
    const auto whole = static_cast<long long>(std::ceil(left.count()));
    const long long minutes = whole / kSecondsPerMinute;
    const long long seconds = whole % kSecondsPerMinute;
    if (minutes == 0) return std::to_string(seconds) + " s";
    return std::to_string(minutes) + " min" +
           (seconds == 0 ? std::string() : concat(" ", std::to_string(seconds), " s"));
}

// Meant for a search without a find: outcome.found is not looked at here, and foundText() words
// that case.
std::string triedText(const std::string& device, std::span<const Probe> order,
                      const Outcome& outcome) {
    // Must come before portFailed(), which is also true for a lost port: the skipped list may then
    // be empty, and front() below needs an entry.
    if (outcome.lost) {
        return "Lost " + device + " during the search, after " + std::to_string(outcome.probes) +
               " of " + std::to_string(order.size()) + " probes: " + outcome.lost->message + ".";
    }
    // With a lost port ruled out, this means that no probe was sent and at least one setting was
    // skipped, so front() exists.
    if (outcome.portFailed()) {
        return "Could not open " + device +
               " for the search: " + outcome.skipped.front().why.message + ".";
    }
    std::string text;
    if (outcome.cancelled) {
        text = "Cancelled after " + std::to_string(outcome.probes) + " of " +
               std::to_string(order.size()) + " probes on " + device + ".";
    } else {
        text = "No station answered on " + device + ".\n" + probesSentText(order, outcome);
    }
    // Added after a cancel too, so the reader learns which settings the search had passed over by
    // then.
    for (const SkippedLine& s : outcome.skipped)
        text += "\nNot tried at " + lineText(s.line) + ": " + s.why.message + ".";
    return text;
}

}  // namespace nivo::discovery
