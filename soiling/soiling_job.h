#pragma once
// Reading recordings for the Soiling Summary window on a thread of its own, so that a large file
// never holds the window up. Progress (at most every kProgressEvery) and the outcome are posted
// to the GUI thread through the window's post gate; a cancelled job's outcome is never
// delivered, so Cancel takes effect at once even while the thread waits on a slow file.
// Thread: start() and cancel() on the GUI thread; the callbacks run there.
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "core/soiling/analysis.h"

namespace nivo {

class PostGate;

inline constexpr std::chrono::milliseconds kProgressEvery{100};

class SoilingJob {
public:
    using Progress = std::function<void(int64_t done, int64_t total)>;
    using Done = std::function<void(std::variant<soiling::DailyRead, soiling::ReadError>)>;

    // Starts reading `paths`; the thread ends on its own and never keeps the program alive.
    [[nodiscard]] static std::unique_ptr<SoilingJob> start(std::vector<QString> paths,
                                                           soiling::Settings settings,
                                                           std::shared_ptr<PostGate> gate,
                                                           Progress progress, Done done);
    // Drops the job's outcome at once; the thread stops reading at its next look at the flag.
    ~SoilingJob();
    void cancel();

private:
    // What the thread and the GUI thread share. `cancelled` is written on the GUI thread and
    // read by both; the callbacks run only on the GUI thread, where they look at it first.
    struct Shared {
        std::atomic<bool> cancelled{false};
        Progress progress;
        Done done;
    };
    explicit SoilingJob(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<Shared> shared_;
};

}  // namespace nivo
