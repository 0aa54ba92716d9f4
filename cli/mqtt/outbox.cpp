/*
 * Carries each message from waiting, through take(), to handed() or lost(), and at QoS 1 on to
 * acknowledged(). A message fills a place in the window from take() on, first in taken_ and then
 * by its id in withClient_.
 */
#include "cli/mqtt/outbox.h"

namespace nivo::cli::mqtt {

void Outbox::push(Message reading) {
    // With a bound of 0 the loop below would never end and would pop from an empty queue.
    if (limits_.queueBound == 0) return;
    // A loop, since pushLast can exceed the bound: with bound 3 and 4 waiting, two go.
    while (readings_.size() >= limits_.queueBound) {
        readings_.pop_front();
        ++dropped_;
    }
    readings_.push_back(std::move(reading));
}

void Outbox::pushLast(Message message) {
    readings_.push_back(std::move(message));
}

void Outbox::setRetained(Message state) {
    // A replaced state keeps its topic's place in the order, so each topic is listed once and
    // take() always finds it.
    const auto [it, added] = retained_.insert_or_assign(state.topic, state);
    if (added) retainedOrder_.push_back(it->first);
}

void Outbox::connected(Seconds now) {
    connected_ = true;
    if (limits_.acknowledged && !withClient_.empty()) resyncEnds_ = now + limits_.resyncLimit;
}

void Outbox::disconnected() {
    connected_ = false;
}

std::optional<Message> Outbox::take(Seconds now) {
    if (!connected_) return std::nullopt;
    if (resyncEnds_) {
        if (now < *resyncEnds_) return std::nullopt;
        // Given up on: their late acknowledgements must not free a later message's place.
        resyncEnds_.reset();
        withClient_.clear();
        earlyAcks_.clear();
    }
    if (limits_.acknowledged && unacknowledged() >= limits_.window) return std::nullopt;
    std::optional<Message> next;
    if (!retainedOrder_.empty()) {
        const auto it = retained_.find(retainedOrder_.front());
        next = std::move(it->second);
        retained_.erase(it);
        retainedOrder_.pop_front();
    } else if (!readings_.empty()) {
        next = std::move(readings_.front());
        readings_.pop_front();
    }
    if (next && limits_.acknowledged) ++taken_;
    return next;
}

void Outbox::handed(int messageId) {
    if (!limits_.acknowledged) return;
    if (taken_ > 0) --taken_;
    // An id acknowledged early must not enter withClient_, where it would hold its place with no
    // acknowledgement left to come.
    if (earlyAcks_.erase(messageId) == 0) withClient_.insert(messageId);
}

void Outbox::lost() {
    ++refused_;
    if (limits_.acknowledged && taken_ > 0) --taken_;
}

void Outbox::acknowledged(int messageId) {
    if (!limits_.acknowledged) return;
    if (withClient_.erase(messageId) == 0) {
        // Only a message being handed on can be acknowledged before its id is known here.
        if (taken_ > 0) earlyAcks_.insert(messageId);
        return;
    }
    // The last old acknowledgement ends the resync before its limit.
    if (resyncEnds_ && withClient_.empty()) resyncEnds_.reset();
}

}  // namespace nivo::cli::mqtt
