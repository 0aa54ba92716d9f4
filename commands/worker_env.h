#pragma once
// What a command worker takes along from the application: shares of the device link, the log
// sink and the clock, so the main window may close while the worker sleeps.
// Thread: copied on the GUI thread, then used by one worker.
#include <memory>

#include "app/app_context.h"

namespace nivo {

struct WorkerEnv {
    std::shared_ptr<DeviceLink> link;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<const Clock> clock;

    [[nodiscard]] static WorkerEnv from(const AppContext& ctx) {
        return {ctx.link, ctx.log, ctx.clock};
    }
};

}  // namespace nivo
