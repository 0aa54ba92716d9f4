/*
 * Lists the probes of a station search, most promising first. lineOrder ranks the serial settings;
 * probeOrder walks that ranking with the likely slave IDs and, for a thorough search, walks it
 * again with the full ID range. Both add freely and drop duplicates on insertion, so a probe keeps
 * the earliest place it was given.
 */
#include "core/discovery/probe_order.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "modbus/frame_codec.h"

namespace nivo::discovery {
namespace {

// The probes in order, each once (a thorough search has thousands: the set spares a scan of the
// list for each).
class ProbeList {
public:
    void add(const Probe& p) {
        if (seen_.emplace(p.line.baud, p.line.frame, p.unit).second) probes_.push_back(p);
    }
    // Moves the list out but leaves seen_ filled, so call it once, after the last add.
    [[nodiscard]] std::vector<Probe> take() { return std::move(probes_); }

private:
    std::vector<Probe> probes_;
    std::set<std::tuple<int, std::string, int>> seen_;
};

void addLineOnce(std::vector<LineSetting>& lines, const LineSetting& line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
}

}  // namespace

std::vector<LineSetting> lineOrder(const LineSetting& typed) {
    std::vector<LineSetting> lines;
    addLineOnce(lines, typed);
    addLineOnce(lines, LineSetting{});
    std::vector<int> fastestFirst(station::baudrates.begin(), station::baudrates.end());
    // Sorting through reverse iterators puts the largest rate first.
    std::sort(fastestFirst.rbegin(), fastestFirst.rend());
    for (const int baud : fastestFirst) {
        addLineOnce(lines, LineSetting{baud, std::string(station::kDefaultFrame)});
        for (const std::string_view frame : station::frameconfigs)
            addLineOnce(lines, LineSetting{baud, std::string(frame)});
    }
    return lines;
}

std::vector<Probe> probeOrder(const Probe& typed, Sweep sweep) {
    ProbeList probes;
    probes.add(typed);
    probes.add(Probe{});
    const std::vector<LineSetting> lines = lineOrder(typed.line);
    for (const LineSetting& line : lines) {
        for (const int unit : kLikelyUnits)
            probes.add(Probe{line, unit});
        // With 7 typed, this adds a fourth ID to the setting; a typed 1 or 247 is dropped as
        // already seen.
        probes.add(Probe{line, typed.unit});
    }
    if (sweep == Sweep::Thorough) {
        for (const LineSetting& line : lines) {
            // IDs asked in the first pass are skipped here by the list.
            for (int unit = modbus::kMinUnitId; unit <= modbus::kMaxUnitId; ++unit)
                probes.add(Probe{line, unit});
        }
    }
    return probes.take();
}

}  // namespace nivo::discovery
