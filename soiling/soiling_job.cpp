/*
 * Runs one read of recordings on a detached thread and posts its progress and outcome to the GUI
 * thread through the gate. The thread and the job object each hold the same Shared block, so
 * either may end first. Cancelling only sets the flag in that block: the reader gets a pointer to
 * it, and both posted closures test it before they call back.
 */
#include "soiling/soiling_job.h"

#include <thread>

#include "ui/post_gate.h"

namespace nivo {

std::unique_ptr<SoilingJob> SoilingJob::start(std::vector<QString> paths,
                                              soiling::Settings settings,
                                              std::shared_ptr<PostGate> gate, Progress progress,
                                              Done done) {
    auto shared = std::make_shared<Shared>();
    shared->progress = std::move(progress);
    shared->done = std::move(done);
    std::thread([shared, gate, paths = std::move(paths), settings] {
        // Set one period back, so that the first report is posted at once, not after 100 ms.
        auto last = std::chrono::steady_clock::now() - kProgressEvery;
        soiling::ReadProgress progress;
        progress.cancel = &shared->cancelled;
        progress.report = [&](int64_t bytesDone, int64_t total) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < kProgressEvery) return;
            last = now;
            gate->post([shared, bytesDone, total] {
                if (!shared->cancelled.load()) shared->progress(bytesDone, total);
            });
        };
        auto result = std::make_shared<std::variant<soiling::DailyRead, soiling::ReadError>>(
            soiling::readDailyValues(paths, settings, progress));
        gate->post([shared, result] {
            if (!shared->cancelled.load()) shared->done(std::move(*result));
        });
    }).detach();
    return std::unique_ptr<SoilingJob>(new SoilingJob(std::move(shared)));
}

SoilingJob::~SoilingJob() {
    cancel();
}

void SoilingJob::cancel() {
    shared_->cancelled.store(true);
}

}  // namespace nivo
