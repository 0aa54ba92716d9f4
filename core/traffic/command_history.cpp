/*
 * Folds single tries into one record per command run, and within it into one entry per write. Read
 * tries only extend the run's end time and may supply the auto-normalization result.
 */
#include "core/traffic/command_history.h"

#include <algorithm>

#include "station/register_map.h"

namespace nivo {

// At least one, so that the eviction in note() cannot remove the run it has just added.
CommandHistory::CommandHistory(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void CommandHistory::note(const CommandTry& t) {
    std::lock_guard lock(mutex_);
    // A run's tries come in order from one thread; runs of different threads may interleave, so
    // the entry is looked up from the newest end.
    auto it = std::find_if(runs_.rbegin(), runs_.rend(),
                           [&t](const CommandRunRecord& r) { return r.run == t.run; });
    if (it == runs_.rend()) {
        CommandRunRecord fresh;
        fresh.run = t.run;
        fresh.command = t.command;
        fresh.startWallUs = fresh.endWallUs = t.startWallUs;
        runs_.push_back(std::move(fresh));
        if (runs_.size() > capacity_) {
            runs_.pop_front();
            ++dropped_;
        }
        // Looked up again because changing the deque invalidates the earlier iterator.
        it = runs_.rbegin();
    }
    CommandRunRecord& r = *it;
    r.endWallUs = std::max(r.endWallUs, t.endWallUs);
    if (t.write) {
        ++r.writeTries;
        // A try that sent nothing has no summary; the last one that went out is kept.
        if (!t.summary.empty()) r.lastWrite = t.summary;
        r.lastOutcome = t.outcome;
        r.acknowledged = t.answered;
        // Only the latest write is compared: tries at registers 5, 5, 6 give two entries, the
        // first with two tries.
        if (r.writes.empty() || r.writes.back().start != t.start) {
            r.writes.push_back({});
            r.writes.back().start = t.start;
            r.writes.back().startWallUs = t.startWallUs;
        }
        CommandWrite& w = r.writes.back();
        ++w.tries;
        if (!t.request.empty()) w.request = t.request;
        w.lastOutcome = t.outcome;
        w.acknowledged = t.answered;
        return;
    }
    const bool autoNormResult = t.start == station::kRegAutoNormResult && t.words.size() == 1;
    if (t.answered && autoNormResult) r.autoNormResult = t.words.front();
}

std::vector<CommandRunRecord> CommandHistory::runs() const {
    std::lock_guard lock(mutex_);
    return {runs_.begin(), runs_.end()};
}

size_t CommandHistory::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace nivo
