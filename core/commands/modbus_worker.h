#pragma once
// The worker of the retrying command writer: writes one command until the
// station acknowledges it, the user cancels or the time window runs out; after "Auto
// Normalization" it waits for the station's outcome in register 46.
// Thread: a command worker thread.
#include "core/clock.h"
#include "core/commands/worker_env.h"
#include "station/register_map.h"

namespace nivo {

class CancelSignal;
class CommandResult;

struct ModbusWorkerTiming {
    Seconds maxTime;             // the window for the write attempts
    Seconds delay;               // at least this between two write attempts
    Seconds autoNormWait;        // how long register 46 is asked for the outcome
    Seconds autoNormRetryPause;  // after a read of 46 that brought nothing usable
};

void modbusWorker(const WorkerEnv& env, const station::Command& command,
                  const ModbusWorkerTiming& timing, CommandResult& result,
                  const CancelSignal& cancel);

}  // namespace nivo
