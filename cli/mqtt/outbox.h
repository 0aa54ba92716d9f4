#pragma once
// What waits for the broker, and the rules of handing it on. Readings wait in one queue in the
// order they were read, so each station's stay in order; beyond the bound the oldest is dropped
// and counted, so a broker that is away for hours costs memory up to the bound and never stops
// the reads. Retained states (a station's status, the gateway's) wait apart, the latest per
// topic, and go first. At QoS 1 at most `window` messages are with the client unacknowledged;
// after a reconnection, new messages wait until the client has resent and the broker
// acknowledged those, since the client would otherwise send a new message ahead of an old one.
// Plain data, no threads: the gateway guards it with its own mutex.
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/clock.h"

namespace nivo::cli::mqtt {

struct Message {
    std::string topic;
    std::string payload;
    bool retain = false;
};

class Outbox {
public:
    struct Limits {
        size_t queueBound = 0;  // readings waiting
        size_t window = 0;      // messages with the client, unacknowledged (QoS 1)
        // The longest wait after a reconnection for the old messages' acknowledgements; past
        // it, new messages go on (the client still resends the old ones).
        Seconds resyncLimit{0};
        bool acknowledged = true;  // QoS 1; at QoS 0 nothing is acknowledged or held back
    };
    explicit Outbox(Limits limits) : limits_(limits) {}

    void push(Message reading);
    // After every reading, outside the bound: the gateway's last word, which drops no reading.
    void pushLast(Message message);
    // The latest state under its topic; one not yet handed on is replaced.
    void setRetained(Message state);

    void connected(Seconds now);
    void disconnected();

    // The next message to hand to the client now, or nullopt: not connected, the window full, a
    // resync running, or nothing waiting. A message taken must be followed by handed() or lost().
    [[nodiscard]] std::optional<Message> take(Seconds now);
    void handed(int messageId);
    void lost();  // the client refused the message taken
    void acknowledged(int messageId);

    [[nodiscard]] size_t waiting() const { return readings_.size() + retainedOrder_.size(); }
    [[nodiscard]] size_t unacknowledged() const { return withClient_.size() + taken_; }
    [[nodiscard]] bool empty() const { return waiting() == 0 && unacknowledged() == 0; }
    [[nodiscard]] long long dropped() const { return dropped_; }
    [[nodiscard]] long long refused() const { return refused_; }
    [[nodiscard]] bool isConnected() const { return connected_; }
    // When the resync running gives up, for a waiter's deadline.
    [[nodiscard]] std::optional<Seconds> resyncEnds() const { return resyncEnds_; }

private:
    Limits limits_;
    std::deque<Message> readings_;
    std::map<std::string, Message> retained_;  // by topic
    std::deque<std::string> retainedOrder_;    // topics in the order they first waited
    std::set<int> withClient_;                 // message ids handed on, not acknowledged
    std::set<int> earlyAcks_;                  // acknowledged before handed() was told the id
    size_t taken_ = 0;                         // taken, neither handed nor lost yet
    bool connected_ = false;
    std::optional<Seconds> resyncEnds_;
    long long dropped_ = 0;
    long long refused_ = 0;
};

}  // namespace nivo::cli::mqtt
