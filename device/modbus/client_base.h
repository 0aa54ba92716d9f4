#pragma once
// What the RTU and TCP clients share: checking the unit id and the request before any traffic,
// refusing requests on a closed connection, and retrying failed tries.
#include <string>

#include "device/modbus/client.h"
#include "device/modbus/frame_codec.h"

namespace nivo::modbus {

// Thread: one thread at a time; the caller serializes requests, open and close.
class ClientBase : public ModbusClient {
public:
    [[nodiscard]] RequestResult readHoldingRegisters(uint16_t start, uint16_t count,
                                                     int unit) final;
    [[nodiscard]] RequestResult writeMultipleRegisters(uint16_t start,
                                                       std::span<const uint16_t> words,
                                                       int unit) final;
    [[nodiscard]] std::optional<Error> lastOpenError() const final { return openError_; }

protected:
    explicit ClientBase(int retries) : retries_(retries < 0 ? 0 : retries) {}

    // One send and its reply. `retry` says whether another send may help: yes after silence or
    // a lost connection, no after an error response or a complete reply that failed its checks.
    struct Attempt {
        RequestResult result;
        bool retry = false;
    };
    [[nodiscard]] virtual Attempt attempt(const Request& req, uint8_t unit) = 0;
    // "/dev/ttyUSB0", "127.0.0.1:502": names the peer in messages.
    [[nodiscard]] virtual std::string peerName() const = 0;

    void setOpenError(std::optional<Error> e) { openError_ = std::move(e); }

private:
    [[nodiscard]] RequestResult run(const std::variant<Request, Error>& built, int unit);

    int retries_;
    std::optional<Error> openError_;
};

}  // namespace nivo::modbus
