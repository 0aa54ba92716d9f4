#pragma once
// A TCP connection with deadlines on connect, send and receive.
// Thread: one thread at a time (the owning client serializes its callers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modbus/transport/byte_link.h"
#include "modbus/transport/host_resolver.h"
#include "modbus/transport/tcp_socket.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::modbus {

class TcpStream final : public ByteLink {
public:
    // With a `wake`, every wait on the connection (connecting, sending, receiving) also ends once
    // it is raised, as the serial line's do: it then fails at once with ECANCELED.
    TcpStream(std::string host, int port, std::shared_ptr<const WakeSignal> wake = nullptr)
        : host_(std::move(host)), port_(port), wake_(std::move(wake)) {}
    ~TcpStream() override;

    // Resolves the host and connects to the first address that answers before the deadline.
    // Any open connection is closed first. Ports outside 1..65535 are refused.
    [[nodiscard]] std::optional<Error> open(Clock::time_point deadline) override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return socket_.valid(); }

    [[nodiscard]] IoOutcome writeAll(std::span<const uint8_t> bytes,
                                     Clock::time_point deadline) override;
    [[nodiscard]] IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                     Clock::time_point deadline) override;

private:
    std::string host_;
    int port_;
    HostResolver resolver_;
    std::shared_ptr<const WakeSignal> wake_;  // may be null: nothing wakes the waits early
    Socket socket_;
};

}  // namespace nivo::modbus
