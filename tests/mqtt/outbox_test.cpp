// The outbox's rules without a broker: the bound drops the oldest readings and counts them,
// retained states wait apart and go first, the window holds QoS 1 messages back, and after a
// reconnection nothing new goes out before the old messages are acknowledged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/mqtt/outbox.h"

namespace nivo::cli::mqtt {
namespace {

const Seconds kT0{100};
constexpr size_t kWindow = 2;
const Seconds kResync{30};

Outbox::Limits limits(size_t bound, bool acknowledged = true) {
    return {bound, kWindow, kResync, acknowledged};
}

Message reading(int n) {
    return {"nivo/s/reading", std::to_string(n), false};
}

// Takes and hands on (ids from `firstId`) everything the outbox gives now; the payloads.
std::vector<std::string> drain(Outbox& box, int firstId, Seconds now = kT0) {
    std::vector<std::string> out;
    while (auto m = box.take(now)) {
        out.push_back(m->payload);
        box.handed(firstId++);
    }
    return out;
}

TEST(MqttOutbox, BeyondTheBoundTheOldestReadingsAreDroppedAndCounted) {
    Outbox box(limits(3, false));
    for (int n = 1; n <= 7; ++n)
        box.push(reading(n));
    EXPECT_EQ(box.dropped(), 4);
    EXPECT_EQ(box.waiting(), 3u);
    box.connected(kT0);
    EXPECT_EQ(drain(box, 1), (std::vector<std::string>{"5", "6", "7"}));
}

TEST(MqttOutbox, RetainedStatesWaitApartTheLatestPerTopicAndGoFirst) {
    Outbox box(limits(2, false));
    box.push(reading(1));
    box.setRetained({"nivo/a/status", "offline", true});
    box.setRetained({"nivo/b/status", "online", true});
    box.setRetained({"nivo/a/status", "online", true});
    box.push(reading(2));
    box.push(reading(3));
    EXPECT_EQ(box.dropped(), 1) << "retained states take no reading's place";
    box.connected(kT0);
    EXPECT_EQ(drain(box, 1), (std::vector<std::string>{"online", "online", "2", "3"}));
    // The gateway's last word goes after the readings and drops none.
    box.push(reading(4));
    box.push(reading(5));
    box.pushLast({"nivo/gateway/g/status", "stopped", true});
    EXPECT_EQ(drain(box, 10), (std::vector<std::string>{"4", "5", "stopped"}));
    EXPECT_EQ(box.dropped(), 1);
}

TEST(MqttOutbox, NothingGoesOutBeforeTheConnectionNorBeyondTheWindow) {
    Outbox box(limits(10));
    for (int n = 1; n <= 4; ++n)
        box.push(reading(n));
    EXPECT_FALSE(box.take(kT0));
    box.connected(kT0);
    EXPECT_EQ(drain(box, 1), (std::vector<std::string>{"1", "2"}));
    box.acknowledged(1);
    EXPECT_EQ(drain(box, 3), (std::vector<std::string>{"3"}));
    box.acknowledged(2);
    box.acknowledged(3);
    EXPECT_EQ(drain(box, 4), (std::vector<std::string>{"4"}));
    box.acknowledged(4);
    EXPECT_TRUE(box.empty());
}

TEST(MqttOutbox, AfterAReconnectionNewMessagesWaitForTheOldOnesAcknowledgements) {
    Outbox box(limits(10));
    box.connected(kT0);
    box.push(reading(1));
    box.push(reading(2));
    EXPECT_EQ(drain(box, 1), (std::vector<std::string>{"1", "2"}));
    box.disconnected();
    box.push(reading(3));
    EXPECT_FALSE(box.take(kT0));
    box.connected(kT0);
    // The client resends 1 and 2 itself; 3 must not overtake them.
    EXPECT_FALSE(box.take(kT0));
    box.acknowledged(1);
    EXPECT_FALSE(box.take(kT0));
    box.acknowledged(2);
    EXPECT_EQ(drain(box, 3), (std::vector<std::string>{"3"}));
}

TEST(MqttOutbox, AResyncThatNeverEndsGivesUpAtItsLimit) {
    Outbox box(limits(10));
    box.connected(kT0);
    box.push(reading(1));
    EXPECT_EQ(drain(box, 1), (std::vector<std::string>{"1"}));
    box.disconnected();
    box.push(reading(2));
    box.connected(kT0);
    EXPECT_FALSE(box.take(kT0 + kResync - Seconds(1)));
    EXPECT_EQ(drain(box, 2, kT0 + kResync), (std::vector<std::string>{"2"}));
    // The given-up message's late acknowledgement frees no other place.
    box.acknowledged(1);
    EXPECT_EQ(box.unacknowledged(), 1u);
}

TEST(MqttOutbox, AnAcknowledgementBeforeTheIdIsKnownCounts) {
    Outbox box(limits(10));
    box.connected(kT0);
    box.push(reading(1));
    ASSERT_TRUE(box.take(kT0));
    box.acknowledged(7);  // the network thread was quicker than handed()
    box.handed(7);
    EXPECT_TRUE(box.empty());
}

TEST(MqttOutbox, AtQos0NothingIsHeldBack) {
    Outbox box(limits(10, false));
    box.connected(kT0);
    for (int n = 1; n <= 5; ++n)
        box.push(reading(n));
    EXPECT_EQ(drain(box, 1).size(), 5u);
    box.disconnected();
    box.push(reading(6));
    box.connected(kT0);
    EXPECT_EQ(drain(box, 6), (std::vector<std::string>{"6"}));
}

}  // namespace
}  // namespace nivo::cli::mqtt
