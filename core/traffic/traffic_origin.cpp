#include "core/traffic/traffic_origin.h"

#include <utility>

namespace nivo {
namespace {

thread_local std::string origin;

}  // namespace

TrafficOriginScope::TrafficOriginScope(std::string next)
    : previous_(std::exchange(origin, std::move(next))) {}

TrafficOriginScope::~TrafficOriginScope() {
    origin = std::move(previous_);
}

const std::string& currentTrafficOrigin() {
    return origin;
}

}  // namespace nivo
