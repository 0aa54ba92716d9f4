#pragma once
// What one command run shares between its worker and the GUI thread: the result record, the
// cancel signal and the worker's end. Each is shared-owned, so a closed dialog or a closed main
// window never leaves the worker with a dangling reference.
// Thread: any (each member is thread-safe on its own).
#include <memory>

#include "core/commands/cancel_signal.h"
#include "core/commands/command_result.h"
#include "core/commands/worker_end.h"

namespace nivo {

struct CommandRunState {
    std::shared_ptr<CommandResult> result = std::make_shared<CommandResult>();
    std::shared_ptr<CancelSignal> cancel = std::make_shared<CancelSignal>();
    std::shared_ptr<WorkerEnd> workerEnd = std::make_shared<WorkerEnd>();
};

}  // namespace nivo
