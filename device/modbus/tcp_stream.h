#pragma once
// A TCP connection with deadlines on connect, send and receive.
// Thread: one thread at a time (the owning client serializes its callers).
#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/modbus/io_wait.h"
#include "device/modbus/result.h"

namespace nivo::modbus {

class TcpStream {
  public:
    TcpStream() = default;
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Resolves `host` and connects to the first address that answers before the deadline. Any
    // open connection is closed first. Ports outside 1..65535 are refused.
    [[nodiscard]] std::optional<Error> open(const std::string& host, int port,
                                            Clock::time_point deadline);
    void close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    [[nodiscard]] IoOutcome sendAll(std::span<const uint8_t> bytes, Clock::time_point deadline);
    // Appends exactly `count` bytes to `out` unless the deadline passes, the peer closes or the
    // socket fails first; `bytes` in the outcome tells how many arrived.
    [[nodiscard]] IoOutcome readExact(std::vector<uint8_t>& out, size_t count,
                                      Clock::time_point deadline);
    // Drops bytes that are already waiting, without blocking. Returns how many were dropped.
    size_t discardPending();

  private:
    // Bytes received but not yet handed out. A reply usually arrives whole, so one recv of up to
    // a full frame serves both the header and the PDU.
    std::vector<uint8_t> inbuf_;
    size_t inpos_ = 0;
    int fd_ = -1;
};

}  // namespace nivo::modbus
