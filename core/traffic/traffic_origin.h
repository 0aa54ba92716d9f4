#pragma once
// Who is making the requests on this thread: "read" for the GUI thread's reads, a command's name
// for a command worker, "Manual normalization", "scan", "discover". The traffic capture tags every
// frame with it. A scope sets it and puts the previous one back when it ends. Thread: per thread;
// each thread sees only its own.
#include <string>

namespace nivo {

inline constexpr const char* kOriginRead = "read";
inline constexpr const char* kOriginManualNorm = "Manual normalization";
inline constexpr const char* kOriginScan = "scan";
inline constexpr const char* kOriginDiscover = "discover";

class TrafficOriginScope {
public:
    explicit TrafficOriginScope(std::string origin);
    ~TrafficOriginScope();
    TrafficOriginScope(const TrafficOriginScope&) = delete;
    TrafficOriginScope& operator=(const TrafficOriginScope&) = delete;

private:
    std::string previous_;
};

// "" when no scope is open on this thread.
[[nodiscard]] const std::string& currentTrafficOrigin();

}  // namespace nivo
