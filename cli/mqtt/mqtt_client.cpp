#include "cli/mqtt/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/system_text.h"

namespace nivo::cli::mqtt {
namespace {

constexpr int kWillQos = 1;
// TLS without a CA file (--mqtt-insecure): the library wants a certificate store all the same.
constexpr int kUseSystemCertificates = 1;
constexpr int kVerifyNone = 0;  // OpenSSL's SSL_VERIFY_NONE

void libraryOnce() {
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

MqttClient* owner(void* userData) {
    return static_cast<MqttClient*>(userData);
}

}  // namespace

MqttClient::MqttClient(const MqttSettings& settings, Events events)
    : settings_(settings), events_(std::move(events)) {}

MqttClient::~MqttClient() {
    if (handle_ == nullptr) return;
    endNetworkThread(std::chrono::seconds::zero());
    mosquitto_destroy(handle_);
}

MqttError MqttClient::errorOf(int code) const {
    MqttError error{MqttErrorKind::Client, mosquitto_strerror(code)};
    switch (code) {
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_TLS_HANDSHAKE: {
            error.kind = MqttErrorKind::Tls;
            std::lock_guard lock(lastErrorMutex_);
            if (!lastError_.empty()) error.message += " (" + lastError_ + ")";
            break;
        }
        case MOSQ_ERR_ERRNO:
            error.kind = MqttErrorKind::Network;
            error.message = std::strerror(errno);
            break;
        case MOSQ_ERR_EAI:
        case MOSQ_ERR_NO_CONN:
        case MOSQ_ERR_CONN_LOST:
        case MOSQ_ERR_KEEPALIVE:
            error.kind = MqttErrorKind::Network;
            break;
        case MOSQ_ERR_CONN_REFUSED:
        case MOSQ_ERR_AUTH:
            error.kind = MqttErrorKind::Refused;
            break;
        default:
            break;
    }
    return error;
}

std::variant<std::unique_ptr<MqttClient>, MqttError> MqttClient::create(
    const MqttSettings& settings, const std::optional<std::string>& password, const Will& will,
    Events events) {
    libraryOnce();
    std::unique_ptr<MqttClient> client(new MqttClient(settings, std::move(events)));
    const std::string id = settings.clientId.empty() ? defaultClientId() : settings.clientId;
    client->handle_ = mosquitto_new(id.c_str(), true, client.get());
    if (client->handle_ == nullptr) {
        return MqttError{MqttErrorKind::Client, "the MQTT client could not be made"};
    }
    mosquitto* h = client->handle_;
    const auto failed = [&](int rc, const std::string& what) -> std::optional<MqttError> {
        if (rc == MOSQ_ERR_SUCCESS) return std::nullopt;
        MqttError error = client->errorOf(rc);
        error.message = what + ": " + error.message;
        return error;
    };
    std::optional<MqttError> error =
        failed(mosquitto_int_option(h, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311), "protocol");
    if (!error) {
        error = failed(mosquitto_max_inflight_messages_set(h, kInFlightWindow), "in-flight window");
    }
    // Our own thread runs the loop: the library must guard its state and wake the loop when
    // another thread publishes.
    if (!error) error = failed(mosquitto_threaded_set(h, true), "threads");
    if (!error) {
        error =
            failed(mosquitto_will_set(h, will.topic.c_str(), static_cast<int>(will.payload.size()),
                                      will.payload.data(), kWillQos, true),
                   "will");
    }
    if (!error && !settings.user.empty()) {
        error = failed(mosquitto_username_pw_set(h, settings.user.c_str(),
                                                 password ? password->c_str() : nullptr),
                       "login");
    }
    if (!error && !settings.caFile.empty()) {
        error = failed(mosquitto_tls_set(h, narrowPath(settings.caFile).c_str(), nullptr, nullptr,
                                         nullptr, nullptr),
                       "--mqtt-ca " + settings.caFile);
        if (error) error->kind = MqttErrorKind::Setup;
    }
    if (!error && settings.insecure) {
        error = failed(mosquitto_int_option(h, MOSQ_OPT_TLS_USE_OS_CERTS, kUseSystemCertificates),
                       "TLS");
        if (!error) error = failed(mosquitto_tls_opts_set(h, kVerifyNone, nullptr, nullptr), "TLS");
        if (!error) error = failed(mosquitto_tls_insecure_set(h, true), "TLS");
    }
    if (error) return *error;

    mosquitto_connect_callback_set(h, [](mosquitto*, void* self, int code) {
        MqttClient& c = *owner(self);
        if (code == 0) {
            c.up_ = true;
            c.backOffReset_ = true;
            if (c.events_.connected) c.events_.connected();
            return;
        }
        if (c.events_.refused) {
            c.events_.refused({MqttErrorKind::Refused, mosquitto_connack_string(code)});
        }
    });
    mosquitto_disconnect_callback_set(h, [](mosquitto*, void* self, int code) {
        MqttClient& c = *owner(self);
        // Each failed reconnection ends here too; only the loss of a connection is news.
        const bool wasUp = c.up_.exchange(false);
        if (wasUp && code != MOSQ_ERR_SUCCESS && c.events_.disconnected) {
            c.events_.disconnected(c.errorOf(code));
        }
    });
    mosquitto_publish_callback_set(h, [](mosquitto*, void* self, int messageId) {
        MqttClient& c = *owner(self);
        if (c.events_.published) c.events_.published(messageId);
    });
    // The client library logs at error level only what fails in its TLS set-up and handshakes.
    mosquitto_log_callback_set(h, [](mosquitto*, void* self, int level, const char* text) {
        if (level != MOSQ_LOG_ERR || text == nullptr) return;
        MqttClient& c = *owner(self);
        {
            std::lock_guard lock(c.lastErrorMutex_);
            c.lastError_ = text;
        }
        if (c.settings_.tls() && c.events_.tlsFailed) {
            c.events_.tlsFailed({MqttErrorKind::Tls, text});
        }
    });
    return client;
}

std::optional<MqttError> MqttClient::connect() {
    const int rc =
        mosquitto_connect(handle_, settings_.host.c_str(), settings_.portOrDefault(), kKeepAliveS);
    std::optional<MqttError> error;
    if (rc != MOSQ_ERR_SUCCESS) error = errorOf(rc);
    // A broker that is not there yet is retried by the network thread; anything else ends here.
    if (error && error->kind != MqttErrorKind::Network) return error;
    network_ = std::thread([this] { networkLoop(); });
    return error;
}

void MqttClient::networkLoop() {
    std::chrono::milliseconds delay = kReconnectMin;
    for (;;) {
        const int rc = mosquitto_loop(handle_, static_cast<int>(kLoopWait.count()), 1);
        {
            std::lock_guard lock(endMutex_);
            // Ending: once the goodbye is out (the loop then finds no connection), or at the
            // deadline.
            if (endBy_ && (rc != MOSQ_ERR_SUCCESS || std::chrono::steady_clock::now() >= *endBy_)) {
                return;
            }
        }
        if (rc == MOSQ_ERR_SUCCESS) continue;
        if (!retrying_) return;
        if (backOffReset_.exchange(false)) delay = kReconnectMin;
        if (!pause(delay)) return;
        delay = std::min<std::chrono::milliseconds>(delay * 2, kReconnectMax);
        // Non-blocking, the TLS handshake included: the loop carries it on. A failure to start
        // (a name that does not resolve now) is found by the next loop and waited out again.
        (void)mosquitto_reconnect_async(handle_);
    }
}

bool MqttClient::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(endMutex_);
    return !endAsked_.wait_for(lock, delay, [this] { return endBy_.has_value(); });
}

void MqttClient::endNetworkThread(std::chrono::steady_clock::duration goodbye) {
    if (!network_.joinable()) return;
    {
        std::lock_guard lock(endMutex_);
        endBy_ = std::chrono::steady_clock::now() + goodbye;
    }
    endAsked_.notify_all();
    network_.join();
}

MqttClient::Published MqttClient::publish(const Message& message, int qos) {
    Published out;
    const int rc = mosquitto_publish(handle_, &out.messageId, message.topic.c_str(),
                                     static_cast<int>(message.payload.size()),
                                     message.payload.data(), qos, message.retain);
    if (rc == MOSQ_ERR_SUCCESS) return out;
    if (rc == MOSQ_ERR_NO_CONN && qos > 0) return out;  // kept and sent after the reconnection
    out.error = errorOf(rc);
    return out;
}

void MqttClient::stopRetrying() {
    retrying_ = false;
}

void MqttClient::leave() {
    endNetworkThread(std::chrono::steady_clock::duration::zero());
}

void MqttClient::disconnect(bool connected) {
    // Connected, the loop sends the goodbye and then finds no connection; otherwise there is no
    // one to say it to.
    (void)mosquitto_disconnect(handle_);
    endNetworkThread(connected ? std::chrono::steady_clock::duration(kGoodbyeWait)
                               : std::chrono::steady_clock::duration::zero());
}

}  // namespace nivo::cli::mqtt
