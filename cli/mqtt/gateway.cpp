#include "cli/mqtt/gateway.h"

#include <QDateTime>

#include "cli/output.h"
#include "core/commands/latch.h"

namespace nivo::cli::mqtt {
namespace {

// How long the publishing thread sleeps at most when nothing wakes it: the resync's and the
// drop report's deadlines are checked this often.
constexpr std::chrono::milliseconds kIdleTick{250};
constexpr char kStoppedReason[] = "stopped";
constexpr char kWillReason[] = "connection lost";

std::string count(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

Gateway::Gateway(const MqttSettings& settings, Topics topics, size_t stations, Output& out,
                 const Clock& clock, std::shared_ptr<Latch> stop)
    : settings_(settings),
      topics_(std::move(topics)),
      stations_(stations),
      out_(out),
      clock_(clock),
      stop_(std::move(stop)),
      outbox_(Outbox::Limits{static_cast<size_t>(settings.queueBound), kInFlightWindow,
                             kResyncLimit, settings.qos > 0}) {}

Gateway::~Gateway() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (publisher_.joinable()) publisher_.join();
}

std::optional<MqttError> Gateway::start(const std::optional<std::string>& password) {
    // Each event runs under the gate, so that abandoning the gateway waits for the one running.
    const auto gated = [this, gate = gate_](auto handler) {
        return [this, gate, handler](const auto&... args) {
            std::lock_guard lock(gate->mutex);
            if (!gate->abandoned) (this->*handler)(args...);
        };
    };
    MqttClient::Events events{
        gated(&Gateway::connected),    gated(&Gateway::refused),   gated(&Gateway::disconnected),
        gated(&Gateway::acknowledged), gated(&Gateway::tlsFailed),
    };
    const MqttClient::Will will{topics_.gatewayStatus(), gatewayOfflineJson(kWillReason, {})};
    auto made = MqttClient::create(settings_, password, will, std::move(events));
    if (auto* error = std::get_if<MqttError>(&made)) return *error;
    client_ = std::move(std::get<std::unique_ptr<MqttClient>>(made));
    {
        // Waiting first, so subscribers hear of the gateway before its stations; the connection
        // renews it in its place.
        std::lock_guard lock(mutex_);
        outbox_.setRetained({topics_.gatewayStatus(),
                             gatewayOnlineJson(stations_, QDateTime::currentDateTime()), true});
    }
    publisher_ = std::thread([this, gate = gate_, client = client_.get()] {
        // Blocking, the TLS handshake included; only this thread waits for it, never the reads.
        const std::optional<MqttError> first = client->connect();
        {
            std::lock_guard lock(gate->mutex);
            if (gate->abandoned) return;  // the gateway may be gone
            gate->firstConnectDone = true;
        }
        gate->firstConnectEnded.notify_all();
        publishLoop(first, *client);
    });
    return std::nullopt;
}

void Gateway::reading(std::string topic, std::string payload) {
    {
        std::lock_guard lock(mutex_);
        outbox_.push({std::move(topic), std::move(payload), false});
    }
    changed_.notify_all();
}

void Gateway::retained(std::string topic, std::string payload) {
    {
        std::lock_guard lock(mutex_);
        keepRetained({std::move(topic), std::move(payload), true});
    }
    changed_.notify_all();
}

void Gateway::keepRetained(Message state) {
    latestRetained_.insert_or_assign(state.topic, state);
    outbox_.setRetained(std::move(state));
}

std::optional<MqttError> Gateway::fatal() const {
    std::lock_guard lock(mutex_);
    return fatal_;
}

void Gateway::publishLoop(const std::optional<MqttError>& first, MqttClient& client) {
    std::unique_lock lock(mutex_);
    if (first && first->kind != MqttErrorKind::Network) {
        setFatal(*first);
        return;
    }
    if (first) {
        out_.message("the broker " + settings_.brokerLabel() + " is not reachable (" +
                     first->message + "); reading on: readings wait for it, up to " +
                     std::to_string(settings_.queueBound));
    }
    while (!quit_) {
        const Seconds now = clock_.now();
        reportDrops(now, false);
        std::optional<Message> next = outbox_.take(now);
        if (!next) {
            changed_.wait_for(lock, kIdleTick);
            continue;
        }
        lock.unlock();
        const MqttClient::Published sent = client.publish(*next, settings_.qos);
        lock.lock();
        if (!sent.error) {
            outbox_.handed(sent.messageId);
            continue;
        }
        outbox_.lost();
        // Told with the drops (the first at once), lest a refused topic flood the log.
        lastRefusal_ = next->topic + ": " + sent.error->message;
    }
}

void Gateway::connected() {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        outbox_.connected(clock_.now());
        outbox_.setRetained({topics_.gatewayStatus(),
                             gatewayOnlineJson(stations_, QDateTime::currentDateTime()), true});
        if (everConnected_) {
            for (const auto& [topic, state] : latestRetained_)
                outbox_.setRetained(state);
        }
        line = everConnected_
                   ? "the broker " + settings_.brokerLabel() +
                         " is back: " + count(outbox_.waiting(), "message") + " to deliver"
                   : "connected to the broker " + settings_.brokerLabel();
        everConnected_ = true;
    }
    changed_.notify_all();
    out_.message(line);
}

void Gateway::refused(const MqttError& error) {
    {
        std::lock_guard lock(mutex_);
        if (!everConnected_) {
            setFatal(error);
            client_->stopRetrying();
            return;
        }
    }
    out_.message("the broker " + settings_.brokerLabel() +
                 " refused the connection: " + error.message + "; trying again");
}

void Gateway::tlsFailed(const MqttError& error) {
    // After the first connection a failed handshake is one more failed reconnection, which the
    // loss of the connection has already told.
    std::lock_guard lock(mutex_);
    if (everConnected_) return;
    setFatal(error);
    client_->stopRetrying();
}

void Gateway::disconnected(const MqttError& error) {
    {
        std::lock_guard lock(mutex_);
        outbox_.disconnected();
        if (quit_ || fatal_) return;
    }
    out_.message("lost the broker " + settings_.brokerLabel() + " (" + error.message +
                 "); reading on: readings wait for it, up to " +
                 std::to_string(settings_.queueBound));
}

void Gateway::acknowledged(int messageId) {
    {
        std::lock_guard lock(mutex_);
        outbox_.acknowledged(messageId);
    }
    changed_.notify_all();
}

void Gateway::setFatal(const MqttError& error) {
    if (!fatal_) fatal_ = error;
    quit_ = true;
    changed_.notify_all();
    stop_->set();
}

void Gateway::reportDrops(Seconds now, bool force) {
    const long long dropped = outbox_.dropped();
    const long long refused = outbox_.refused();
    const bool newDrops = dropped != reportedDrops_;
    const bool newRefusals = refused != reportedRefusals_;
    if (!newDrops && !newRefusals) return;
    if (!force && lastDropReport_ && now - *lastDropReport_ < kDropReportInterval) return;
    lastDropReport_ = now;
    keepRetained({topics_.gatewayDropped(),
                  droppedJson(dropped, refused, settings_.queueBound, QDateTime::currentDateTime()),
                  true});
    if (newDrops) {
        out_.message(count(static_cast<size_t>(dropped), "reading") +
                     " dropped so far: the broker " + settings_.brokerLabel() +
                     " did not take them and the queue holds " +
                     std::to_string(settings_.queueBound));
    }
    if (newRefusals) {
        out_.message(count(static_cast<size_t>(refused), "message") +
                     " not taken so far by the MQTT client, the latest for " + lastRefusal_);
    }
    reportedDrops_ = dropped;
    reportedRefusals_ = refused;
}

Gateway::End Gateway::finish(Seconds limit) {
    std::unique_lock lock(mutex_);
    if (!fatal_) {
        reportDrops(clock_.now(), true);
        // Last in the queue, after the readings read before it.
        outbox_.pushLast({topics_.gatewayStatus(),
                          gatewayOfflineJson(kStoppedReason, QDateTime::currentDateTime()), true});
        changed_.notify_all();
    }
    if (!fatal_ && !outbox_.empty()) {
        out_.message("reads done; delivering " + count(outbox_.waiting(), "waiting message") +
                     " to the broker " + settings_.brokerLabel() + " (up to " +
                     std::to_string(static_cast<long long>(limit.count())) + " s)");
    }
    const Seconds deadline = clock_.now() + limit;
    while (!fatal_ && !outbox_.empty() && clock_.now() < deadline) {
        changed_.wait_for(lock, kIdleTick);
    }
    const End end{outbox_.waiting() + outbox_.unacknowledged(), outbox_.dropped(),
                  outbox_.refused()};
    const bool connected = outbox_.isConnected();
    // Everything taken, the last word included: the goodbye may drop the will.
    const bool delivered = outbox_.empty();
    const bool failed = fatal_.has_value();
    quit_ = true;
    lock.unlock();
    changed_.notify_all();
    bool abandon = false;
    {
        std::unique_lock gateLock(gate_->mutex);
        if (failed) {
            gate_->firstConnectEnded.wait_for(gateLock, kFailedConnectReturn,
                                              [this] { return gate_->firstConnectDone; });
        }
        abandon = !gate_->firstConnectDone;
        gate_->abandoned = abandon;
    }
    if (abandon) {
        // The first connection still hangs (a broker that takes the connection and never
        // answers): the thread can't be joined, and the client it uses must outlive it. The
        // process ends right after this.
        publisher_.detach();
        (void)client_.release();
        return end;
    }
    if (publisher_.joinable()) publisher_.join();
    if (!client_) return end;
    if (delivered) {
        client_->disconnect(connected);
    } else {
        // No goodbye: the broker sends the will ("connection lost") in place of a last word it
        // may never have had, and the messages it did not take are counted above.
        client_->leave();
    }
    return end;
}

}  // namespace nivo::cli::mqtt
