#pragma once
// The worker of a manual normalization: kManualNormCode to the command register, retried within
// its window, then the value to register 6 or 7 once, right after the acknowledged first step.
// Thread: a command worker thread.
#include <cstdint>

#include "core/clock.h"
#include "core/commands/worker_env.h"

namespace nivo {

class CancelSignal;
class CommandResult;

struct ManualNormJob {
    uint16_t targetRegister;  // 6 (clean) or 7 (soiled)
    int value;                // -30..30
    Seconds window;           // for the first step
};

void manualNormWorker(const WorkerEnv& env, const ManualNormJob& job, CommandResult& result,
                      const CancelSignal& cancel);

}  // namespace nivo
