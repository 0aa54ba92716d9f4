// Starting a command's worker, as the window's dialog and nivo-cli both do: the run ends with its
// end marked whether the body returns or throws, and a throw is handed over with its message.
#include "core/commands/worker_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace nivo {
namespace {

// How long a test waits for a worker that has nothing to wait for itself: a setting of the test
// (a loaded machine may be slow to schedule the thread), not a time the worker needs.
constexpr std::chrono::seconds kWorkerEndLimit{30};

// What the failure sink was told, from the worker's thread.
struct Told {
    std::mutex mutex;
    std::vector<std::string> errors;
};

TEST(WorkerThread, ABodyThatThrowsStillEndsItsRunAndSaysWhy) {
    struct Case {
        const char* name;
        WorkerBody body;
        std::vector<std::string> errors;
        bool done;
    };
    const std::vector<Case> cases = {
        {"returns",
         [](CommandResult& result, const CancelSignal&) { result.setPopup("Success", "sent"); },
         {},
         true},
        {"throws a std::exception",
         [](CommandResult&, const CancelSignal&) { throw std::runtime_error("bad state"); },
         {"bad state"},
         true},
        {"throws something else",
         [](CommandResult&, const CancelSignal&) { throw 7; },
         {"unknown exception"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRunState run;
        auto told = std::make_shared<Told>();
        startWorker(run, c.body, [told](const WorkerError& error) {
            const std::lock_guard lock(told->mutex);
            told->errors.push_back(error.message);
        });
        ASSERT_TRUE(run.workerEnd->waitFor(kWorkerEndLimit));
        EXPECT_EQ(run.result->snapshot().done, c.done);
        const std::lock_guard lock(told->mutex);
        EXPECT_EQ(told->errors, c.errors);
    }
    EXPECT_EQ(workerErrorLine({"bad state"}),
              "Failed - the command stopped on an internal error: bad state");
}

}  // namespace
}  // namespace nivo
