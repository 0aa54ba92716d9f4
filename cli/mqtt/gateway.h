#pragma once
// The publishing half of a gateway: what the readers hand over waits in the outbox, and one
// thread of its own hands it to the MQTT client whenever the broker takes it. The readers never
// wait for the broker: a broker that is away, slow or silent only fills the outbox, which drops
// its oldest readings beyond the bound and says so (on standard error and on the dropped topic).
// Thread: reading() and retained() from any thread; start() and finish() on one thread; the
// client's events on its network thread. State under mutex_ unless said otherwise.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/mqtt/mqtt_client.h"
#include "cli/mqtt/outbox.h"
#include "cli/mqtt/topics.h"
#include "core/clock.h"

namespace nivo {
class Latch;
}

namespace nivo::cli {
class Output;
}

namespace nivo::cli::mqtt {

// The longest a message may wait after a reconnection for the old ones to be acknowledged.
inline constexpr Seconds kResyncLimit{30};
// How long finish() waits for a first connection that has already failed (a refusal or a TLS
// failure told from inside it) to return, so that the client is let go of cleanly.
inline constexpr std::chrono::seconds kFailedConnectReturn{5};
// Drops are told at most this often, on standard error and on the dropped topic.
inline constexpr Seconds kDropReportInterval{10};

class Gateway {
public:
    // `stop` is set when the broker refuses the gateway before its first connection, so the reads
    // end too.
    Gateway(const MqttSettings& settings, Topics topics, size_t stations, Output& out,
            const Clock& clock, std::shared_ptr<Latch> stop);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Makes the client and starts the publishing thread, which makes the first connection. A
    // setting the client can't use is returned here.
    [[nodiscard]] std::optional<MqttError> start(const std::optional<std::string>& password);

    void reading(std::string topic, std::string payload);
    void retained(std::string topic, std::string payload);

    // The broker's refusal, or a TLS failure, before the first connection.
    [[nodiscard]] std::optional<MqttError> fatal() const;

    struct End {
        size_t undelivered = 0;  // still waiting, or not acknowledged, at the end
        long long dropped = 0;   // readings the queue's bound dropped
        long long refused = 0;   // messages the client did not take
        [[nodiscard]] long long lost() const {
            return static_cast<long long>(undelivered) + dropped + refused;
        }
    };
    // Publishes the gateway's clean "offline" after the readings, waits up to `limit` for
    // everything waiting to be acknowledged, and disconnects. Only when all of it, the "offline"
    // too, reached the broker does the gateway say goodbye; otherwise it leaves without, so that
    // the broker publishes the will and no subscriber is left with a gateway "online".
    [[nodiscard]] End finish(Seconds limit);

private:
    // Shared with the publishing thread and the client's events, and outliving the gateway: once
    // finish() gives up on a first connection that hangs, neither touches the gateway again.
    struct Gate {
        std::mutex mutex;
        std::condition_variable firstConnectEnded;
        bool firstConnectDone = false;
        bool abandoned = false;
    };

    // After the first connection (`first`: how it failed).
    void publishLoop(const std::optional<MqttError>& first, MqttClient& client);
    void connected();
    void refused(const MqttError& error);
    void disconnected(const MqttError& error);
    void tlsFailed(const MqttError& error);
    void acknowledged(int messageId);
    void setFatal(const MqttError& error);  // mutex_ held
    // Tells new drops and refusals, at most every kDropReportInterval unless forced; mutex_
    // held.
    void reportDrops(Seconds now, bool force);
    // A retained state to publish, kept to be published again after every reconnection: a
    // broker that restarted without its store has forgotten it. mutex_ held.
    void keepRetained(Message state);

    const MqttSettings settings_;
    const Topics topics_;
    const size_t stations_;
    Output& out_;
    const Clock& clock_;
    const std::shared_ptr<Latch> stop_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Outbox outbox_;
    bool everConnected_ = false;
    bool quit_ = false;
    std::optional<MqttError> fatal_;
    long long reportedDrops_ = 0;
    long long reportedRefusals_ = 0;
    std::string lastRefusal_;  // the client's reason for the latest message it did not take
    std::optional<Seconds> lastDropReport_;
    std::map<std::string, Message> latestRetained_;  // by topic: the stations' and the drops'

    // Made by start(), then used by the publishing thread and by a refusal on the network thread.
    std::unique_ptr<MqttClient> client_;
    const std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::thread publisher_;
};

}  // namespace nivo::cli::mqtt
