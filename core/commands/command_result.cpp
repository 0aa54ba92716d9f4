/*
 * Keeps the outcome of one run behind a mutex: each writer changes its fields under a single lock,
 * and snapshot() copies them all out together.
 */
#include "core/commands/command_result.h"

namespace nivo {

void CommandResult::setPopup(const QString& title, const QString& msg) {
    std::lock_guard lock(mutex_);
    fields_.popupTitle = title;
    fields_.popupMsg = msg;
}

void CommandResult::markAcknowledged() {
    std::lock_guard lock(mutex_);
    fields_.acknowledged = true;
}

void CommandResult::finish() {
    std::lock_guard lock(mutex_);
    fields_.done = true;
}

void CommandResult::finishTimedOut() {
    std::lock_guard lock(mutex_);
    // A run that is already done keeps its outcome, so a late call cannot turn it into a time-out.
    if (fields_.done) return;
    fields_.timeout = true;
    fields_.done = true;
}

bool CommandResult::done() const {
    std::lock_guard lock(mutex_);
    return fields_.done;
}

CommandResult::Fields CommandResult::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

}  // namespace nivo
