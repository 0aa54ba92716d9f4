#include "core/traffic/traffic_origin.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <type_traits>
#include <utility>

namespace nivo {
namespace {

// The innermost open scope's origin on this thread, owned by that scope. Plain values only: with
// mingw-w64's emulated TLS a thread's block is freed before the destructors of its thread_local
// objects run at the thread's end, so a std::string here would free whatever the freed block
// then held, and corrupt the heap after every worker thread (a scan, a search, a command).
thread_local const std::string* origin = nullptr;
thread_local uint64_t run = 0;
static_assert(std::is_trivially_destructible_v<decltype(origin)> &&
              std::is_trivially_destructible_v<decltype(run)>);
std::atomic<uint64_t> lastRun{0};

// The origins whose requests only read or probe: never a command the user sent to the station.
constexpr std::array<std::string_view, 4> kNotCommands{kOriginRead, kOriginScan, kOriginReport,
                                                       kOriginDiscover};

}  // namespace

TrafficOriginScope::TrafficOriginScope(std::string next)
    : origin_(std::move(next)),
      previous_(std::exchange(origin, &origin_)),
      previousRun_(std::exchange(run, lastRun.fetch_add(1) + 1)) {}

TrafficOriginScope::~TrafficOriginScope() {
    origin = previous_;
    run = previousRun_;
}

std::string currentTrafficOrigin() {
    return origin != nullptr ? *origin : std::string();
}

uint64_t currentTrafficRun() {
    return run;
}

bool isCommandOrigin(std::string_view name) {
    return !name.empty() &&
           std::find(kNotCommands.begin(), kNotCommands.end(), name) == kNotCommands.end();
}

}  // namespace nivo
