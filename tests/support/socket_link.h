#pragma once
// An accepted or connected socket as a byte link, for test peers on the server side. Created
// open; open() cannot reopen it. Header-only.
// Thread: one thread at a time.
#include <memory>

#include "modbus/transport/byte_link.h"
#include "modbus/transport/tcp_socket.h"

namespace nivo::test {

class SocketLink final : public modbus::ByteLink {
public:
    // With a `wake`, every wait ends once it is raised (Failed, ECANCELED).
    SocketLink(modbus::Socket socket, std::shared_ptr<const modbus::WakeSignal> wake)
        : socket_(std::move(socket)), wake_(std::move(wake)) {}

    [[nodiscard]] std::optional<modbus::Error> open(modbus::Clock::time_point) override {
        if (isOpen()) return std::nullopt;
        return modbus::Error{modbus::ErrorKind::Connection, "the connection was closed"};
    }
    void close() override { socket_.close(); }
    [[nodiscard]] bool isOpen() const override { return socket_.valid(); }
    [[nodiscard]] modbus::IoOutcome writeAll(std::span<const uint8_t> bytes,
                                             modbus::Clock::time_point deadline) override {
        return modbus::sendAll(socket_, bytes, deadline, wake_.get());
    }
    [[nodiscard]] modbus::IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                             modbus::Clock::time_point deadline) override {
        return modbus::receiveSome(socket_, out, max, deadline, wake_.get());
    }

private:
    modbus::Socket socket_;
    std::shared_ptr<const modbus::WakeSignal> wake_;
};

}  // namespace nivo::test
