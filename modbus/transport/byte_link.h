#pragma once
// The byte stream under a Modbus client: a serial line or a TCP connection, read and written
// against deadlines. The clients talk to the station only through this, so a test of one client
// or a fuzz target can hand it a scripted stream instead.
// Thread: one thread at a time (the owning client serializes its callers).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/result.h"
#include "modbus/transport/io_wait.h"

namespace nivo::modbus {

class ByteLink {
public:
    ByteLink() = default;
    virtual ~ByteLink() = default;
    ByteLink(const ByteLink&) = delete;
    ByteLink& operator=(const ByteLink&) = delete;

    // Opens the port or connects (closing what was open first); the error says why not.
    [[nodiscard]] virtual std::optional<Error> open(Clock::time_point deadline) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;

    // Writes all of `bytes` unless the deadline passes or the link fails first; `bytes` in the
    // outcome tells how many went out.
    [[nodiscard]] virtual IoOutcome writeAll(std::span<const uint8_t> bytes,
                                             Clock::time_point deadline) = 0;
    // Appends what is available to `out` (at most `max` bytes), waiting until the deadline for
    // the first byte. Ok always moves at least one byte; TimedOut means nothing arrived by the
    // deadline (a deadline in the past checks once without waiting); Closed means the peer
    // closed; Failed carries the errno.
    [[nodiscard]] virtual IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                             Clock::time_point deadline) = 0;
};

}  // namespace nivo::modbus
