/*
 * Runs a command body on a detached thread and catches whatever it throws, as an exception that
 * leaves a thread's function ends the whole program.
 */
#include "core/commands/worker_thread.h"

#include <exception>
#include <thread>

namespace nivo {

std::string workerErrorLine(const WorkerError& error) {
    return "Failed - the command stopped on an internal error: " + error.message;
}

void startWorker(const CommandRunState& run, WorkerBody body, WorkerFailed failed) {
    std::thread([run, body = std::move(body), failed = std::move(failed)] {
        try {
            body(*run.result, *run.cancel);
        } catch (const std::exception& e) {
            if (failed) failed(WorkerError{e.what()});
        } catch (...) {
            if (failed) failed(WorkerError{"unknown exception"});
        }
        run.result->finish();  // no-op when the body finished its run itself
        // Set last, so whoever this wakes finds the record already done.
        run.workerEnd->set();
    }).detach();
}

}  // namespace nivo
