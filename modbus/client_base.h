#pragma once
// What the RTU and TCP clients share: checking the unit id and the request before any traffic,
// refusing requests on a closed connection, retrying failed tries, and telling an observer, if
// there is one, what went over the wire.
#include <memory>
#include <string>

#include "modbus/client.h"
#include "modbus/frame_codec.h"
#include "modbus/traffic_observer.h"

namespace nivo::modbus {

// Thread: one thread at a time; the caller serializes requests, open and close.
class ClientBase : public ModbusClient {
public:
    [[nodiscard]] RequestResult request(const Request& request, int unit) final;
    [[nodiscard]] std::optional<Error> lastOpenError() const final { return openError_; }
    void setTrafficObserver(std::shared_ptr<TrafficObserver> observer) final {
        observer_ = std::move(observer);
    }
    void setRetries(int retries) final { retries_ = retries < 0 ? 0 : retries; }

protected:
    ClientBase(int retries, Transport transport, double timeoutS)
        : retries_(retries < 0 ? 0 : retries),
          observer_(defaultTrafficObserver()),
          transport_(transport),
          timeoutS_(timeoutS) {}

    // One send and its reply. `retry` says whether another send may help: yes after silence or
    // a lost connection, no after an error response or a complete reply that failed its checks.
    struct Attempt {
        RequestResult result;
        bool retry = false;
    };
    [[nodiscard]] virtual Attempt attempt(const EncodedRequest& req, uint8_t unit) = 0;
    // "/dev/ttyUSB0", "127.0.0.1:502": names the peer in messages.
    [[nodiscard]] virtual std::string peerName() const = 0;

    void setOpenError(std::optional<Error> e) { openError_ = std::move(e); }

    // Report points for the transports; each is one branch without an observer.
    [[nodiscard]] bool observed() const { return observer_ != nullptr; }
    // The time to stamp a frame with, taken only when someone watches.
    [[nodiscard]] Stamp stampIfObserved() const { return observer_ ? Stamp::now() : Stamp{}; }
    // `at`: when the write began, so that a round trip holds the whole exchange.
    void noteSent(std::span<const uint8_t> bytes, const Stamp& at) {
        if (observer_) [[unlikely]]
            observer_->frame({exchange_, at, Direction::Sent, FrameNote::Reply, bytes});
    }
    void noteReceived(std::span<const uint8_t> bytes, FrameNote note, Stamp at) {
        if (observer_ && !bytes.empty()) [[unlikely]]
            observer_->frame({exchange_, at, Direction::Received, note, bytes});
    }

private:
    [[nodiscard]] RequestResult tries(const EncodedRequest& req, uint8_t unit);
    void beginExchange(const std::variant<EncodedRequest, Error>& built, int unit);
    void noteOutcome(const RequestResult& r, bool final) {
        if (observer_) [[unlikely]]
            observer_->outcome({exchange_, Stamp::now(), r, final});
    }

    int retries_;
    std::optional<Error> openError_;
    std::shared_ptr<TrafficObserver> observer_;  // nullptr: nobody watches
    Transport transport_;
    double timeoutS_;
    Exchange exchange_;  // the request running now, kept only while observed
};

}  // namespace nivo::modbus
