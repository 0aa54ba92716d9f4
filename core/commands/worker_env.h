#pragma once
// What a command worker takes along: shares of the device link, the log and the clock, so the
// window that started it may close while the worker sleeps.
// Thread: copied on the GUI thread, then used by one worker.
#include <memory>

#include "core/clock.h"

namespace nivo {

class DeviceLink;
class Log;

struct WorkerEnv {
    std::shared_ptr<DeviceLink> link;
    std::shared_ptr<Log> log;
    std::shared_ptr<const Clock> clock;
};

}  // namespace nivo
