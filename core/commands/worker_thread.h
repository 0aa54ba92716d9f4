#pragma once
// Starts one command run's worker, the same way for the window's command dialog and nivo-cli: a
// detached thread (a worker inside a request never keeps the program alive) that owns shares of
// the run's result record, cancel signal and end marker, runs the body, finishes the record
// and marks its end. A body that throws still ends its run: the record is finished as far as it
// got, and the error is handed to `failed` first.
// Thread: any; `body` and `failed` run on the worker thread.
#include <functional>
#include <string>

#include "core/commands/command_run_state.h"

namespace nivo {

// What a worker's body does. It must not touch any widget; everything it needs it holds by value
// or shared_ptr, so whoever started it may be gone while it still runs.
using WorkerBody = std::function<void(CommandResult& result, const CancelSignal& cancel)>;

// A body that threw: what the exception said.
struct WorkerError {
    std::string message;
};
using WorkerFailed = std::function<void(const WorkerError& error)>;

// The log line of a WorkerError.
[[nodiscard]] std::string workerErrorLine(const WorkerError& error);

void startWorker(const CommandRunState& run, WorkerBody body, WorkerFailed failed);

}  // namespace nivo
