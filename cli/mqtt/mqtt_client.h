#pragma once
// One connection to the broker through libmosquitto: its settings (credentials, TLS, the will),
// the first connection made by the caller, and after it a network thread of our own that runs the
// library's loop, reconnects and calls the events. Nothing MQTT is written here by hand. The
// thread never blocks longer than kLoopWait (reconnections are non-blocking), so ending it needs
// no cancellation.
// Thread: connect() and disconnect() on the caller's thread; publish() from any thread; the events
// run on the network thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "cli/mqtt/mqtt_settings.h"
#include "cli/mqtt/outbox.h"

struct mosquitto;

namespace nivo::cli::mqtt {

// Messages with the client unacknowledged at QoS 1: enough to keep a loopback or LAN broker busy
// (a thousand stations every 10 s are a hundred messages a second), few enough to resend at once.
inline constexpr int kInFlightWindow = 100;
// How often the connection is checked when nothing is sent, and so how soon a broker that stopped
// answering is noticed (the library gives up after one and a half times this).
inline constexpr int kKeepAliveS = 10;
// Reconnection: after 1 s, doubling up to 10 s; back to 1 s once connected.
inline constexpr std::chrono::seconds kReconnectMin{1};
inline constexpr std::chrono::seconds kReconnectMax{10};
// The longest the network thread waits in the library's loop: how soon it sees that it must end.
inline constexpr std::chrono::milliseconds kLoopWait{100};
// How long a clean end waits for the goodbye to go out before the thread ends all the same.
inline constexpr std::chrono::seconds kGoodbyeWait{2};

enum class MqttErrorKind {
    Setup,    // the settings can't be used (a CA file that can't be read)
    Refused,  // the broker answered and refused the login
    Tls,      // the TLS handshake failed: a certificate that does not verify, mostly
    Network,  // no connection: refused, unreachable, lost
    Client,   // the library refused a call
};

struct MqttError {
    MqttErrorKind kind = MqttErrorKind::Client;
    std::string message;
};

class MqttClient {
public:
    struct Events {
        std::function<void()> connected;
        std::function<void(const MqttError&)> refused;  // the broker's answer to a login
        std::function<void(const MqttError&)> disconnected;
        std::function<void(int messageId)> published;  // acknowledged (QoS 1) or written (QoS 0)
        // A TLS handshake that failed in the network thread (the first connection's handshake may
        // end there too); the library's error line is the message.
        std::function<void(const MqttError&)> tlsFailed;
    };
    struct Will {
        std::string topic;
        std::string payload;
    };
    struct Published {
        int messageId = 0;
        // Set when the client did not take the message. Not connected is no error at QoS 1:
        // the library keeps the message and sends it after the reconnection.
        std::optional<MqttError> error;
    };

    // The client with its settings, before any connection.
    [[nodiscard]] static std::variant<std::unique_ptr<MqttClient>, MqttError> create(
        const MqttSettings& settings, const std::optional<std::string>& password, const Will& will,
        Events events);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // The first connection, the TLS handshake included, then the network thread. A network error
    // leaves the thread retrying; the broker's answer comes as an event.
    [[nodiscard]] std::optional<MqttError> connect();
    [[nodiscard]] Published publish(const Message& message, int qos);
    // No more attempts after the current connection is gone (a refusal or a failed handshake
    // before the first connection): the network thread then ends on its own.
    void stopRetrying();
    // A clean end: the broker sends no will. `connected`: as the events last said.
    void disconnect(bool connected);
    // An end without the goodbye: the network thread ends at once and the connection closes with
    // the client, so the broker sends the will.
    void leave();

private:
    MqttClient(const MqttSettings& settings, Events events);
    [[nodiscard]] MqttError errorOf(int code) const;
    void networkLoop();
    // Waits up to `delay` unless the end is asked for first; false then.
    [[nodiscard]] bool pause(std::chrono::milliseconds delay);
    void endNetworkThread(std::chrono::steady_clock::duration goodbye);

    MqttSettings settings_;
    Events events_;
    mosquitto* handle_ = nullptr;
    std::thread network_;
    std::atomic<bool> retrying_{true};
    std::atomic<bool> up_{false};            // connected: set and cleared by the events
    std::atomic<bool> backOffReset_{false};  // set by a connection, read by the network thread
    std::mutex endMutex_;
    std::condition_variable endAsked_;
    // Under endMutex_: set by the caller's thread, read by the network thread.
    std::optional<std::chrono::steady_clock::time_point> endBy_;
    mutable std::mutex lastErrorMutex_;
    std::string lastError_;  // the library's last error line, e.g. the TLS reason
};

}  // namespace nivo::cli::mqtt
