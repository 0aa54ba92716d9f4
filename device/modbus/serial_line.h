#pragma once
// A serial port opened exclusively in raw mode, read and written against deadlines.
// Thread: one thread at a time (the owning client serializes its callers).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/modbus/client.h"
#include "device/modbus/io_wait.h"
#include "device/modbus/result.h"

namespace nivo::modbus {

class SerialLine {
  public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens `path` exclusively: no other process or handle gets the port while we hold it (the
    // flock covers root, for whom TIOCEXCL alone is no bar). Any open line is closed first.
    [[nodiscard]] std::optional<Error> open(const std::string& path, unsigned baud, Parity parity);
    void close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    // Drops whatever arrived before the request we are about to send. Returns 0 or errno.
    [[nodiscard]] int flushInput();
    [[nodiscard]] IoOutcome writeAll(std::span<const uint8_t> bytes, Clock::time_point deadline);
    // Appends what is available to `out` (at most `max` bytes), waiting until the deadline for
    // the first byte. Ok with 0 bytes never happens; TimedOut means nothing arrived.
    [[nodiscard]] IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                     Clock::time_point deadline);

  private:
    int fd_ = -1;
};

}  // namespace nivo::modbus
