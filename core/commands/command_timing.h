#pragma once
// The times of a command run, the same behind the command dialog and in nivo-cli, and the log
// line that opens every run. Plain constants.
#include <QString>
#include <chrono>

#include "core/clock.h"

namespace nivo {

inline constexpr Seconds kCommandWindow{3600.0};     // no attempt starts after this
inline constexpr Seconds kCommandRetrySpacing{0.5};  // at least this between two attempts
inline constexpr Seconds kAutoNormWait{90.0};        // register 46 is asked this long
inline constexpr Seconds kAutoNormRetryPause{0.5};   // after a read of 46 that brought nothing
inline constexpr Seconds kManualNormWindow{30.0};    // the first step's attempts
// How often the GUI thread (or nivo-cli's main thread) looks at the result record, and how long
// it waits for a worker that has finished its run to return.
inline constexpr std::chrono::milliseconds kDoneCheckInterval{100};
inline constexpr std::chrono::milliseconds kWorkerWaitLimit{2000};

// "Sending command: {}", logged as a command run starts.
[[nodiscard]] inline QString sendingCommandLine(const QString& name) {
    return QStringLiteral("Sending command: %1").arg(name);
}

}  // namespace nivo
