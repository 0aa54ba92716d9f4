#pragma once
// Who is making the requests on this thread: "read" for the GUI thread's reads, a command's name
// for a command worker, "Manual normalization", "scan", "report" for a commissioning check run,
// "discover" for a station search. The traffic capture tags every frame with it. A scope sets it
// and puts the previous one back when it ends; each scope is one run of its origin, numbered
// across the process, so the frames of one command run (all its retries) can be told from those
// of the next run of the same command.
// Thread: per thread; each thread sees only its own.
#include <cstdint>
#include <string>
#include <string_view>

namespace nivo {

inline constexpr const char* kOriginRead = "read";
inline constexpr const char* kOriginManualNorm = "Manual normalization";
inline constexpr const char* kOriginScan = "scan";
inline constexpr const char* kOriginReport = "report";
inline constexpr const char* kOriginDiscover = "discover";

class TrafficOriginScope {
public:
    explicit TrafficOriginScope(std::string origin);
    ~TrafficOriginScope();
    TrafficOriginScope(const TrafficOriginScope&) = delete;
    TrafficOriginScope& operator=(const TrafficOriginScope&) = delete;

private:
    std::string origin_;
    const std::string* previous_;  // the enclosing scope's, or nullptr
    uint64_t previousRun_ = 0;
};

// "" when no scope is open on this thread.
[[nodiscard]] std::string currentTrafficOrigin();
// The number of the innermost open scope on this thread (unique in the process, from 1 on); 0 when
// none is open.
[[nodiscard]] uint64_t currentTrafficRun();

// Whether requests of this origin are a station command the user sent (a command's name, the
// manual normalization), as opposed to reads, the scan, check runs and station searches.
[[nodiscard]] bool isCommandOrigin(std::string_view origin);

}  // namespace nivo
