#include "core/traffic/traffic_origin.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace nivo {
namespace {

thread_local std::string origin;
thread_local uint64_t run = 0;
std::atomic<uint64_t> lastRun{0};

// The origins whose requests only read or probe: never a command the user sent to the station.
constexpr std::array<std::string_view, 4> kNotCommands{kOriginRead, kOriginScan, kOriginReport,
                                                       kOriginDiscover};

}  // namespace

TrafficOriginScope::TrafficOriginScope(std::string next)
    : previous_(std::exchange(origin, std::move(next))),
      previousRun_(std::exchange(run, lastRun.fetch_add(1) + 1)) {}

TrafficOriginScope::~TrafficOriginScope() {
    origin = std::move(previous_);
    run = previousRun_;
}

const std::string& currentTrafficOrigin() {
    return origin;
}

uint64_t currentTrafficRun() {
    return run;
}

bool isCommandOrigin(std::string_view name) {
    return !name.empty() &&
           std::find(kNotCommands.begin(), kNotCommands.end(), name) == kNotCommands.end();
}

}  // namespace nivo
