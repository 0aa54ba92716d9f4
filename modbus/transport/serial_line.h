#pragma once
// A serial port opened exclusively in raw mode, read and written against deadlines.
// Thread: one thread at a time (the owning client serializes its callers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "modbus/client.h"
#include "modbus/transport/byte_link.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::modbus {

class SerialLine final : public ByteLink {
public:
    // With a `wake`, every wait on the port also ends once it is raised: reads and writes then
    // fail at once with ECANCELED (the client takes that as a lost line and closes it, which is
    // what a cancelled caller wants), whatever their deadline.
    SerialLine(std::string path, unsigned baud, Parity parity,
               std::shared_ptr<const WakeSignal> wake = nullptr)
        : path_(std::move(path)), baud_(baud), parity_(parity), wake_(std::move(wake)) {}
    ~SerialLine() override;

    // Opens the port exclusively: no other process or handle gets it while we hold it (the
    // flock covers root, for whom TIOCEXCL alone is no bar). Any open line is closed first.
    // Opening a tty does not block, so the deadline is not needed.
    [[nodiscard]] std::optional<Error> open(Clock::time_point deadline) override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return fd_ >= 0; }

    [[nodiscard]] IoOutcome writeAll(std::span<const uint8_t> bytes,
                                     Clock::time_point deadline) override;
    // Never Closed: a tty that hung up (adapter unplugged) is Failed with EIO.
    [[nodiscard]] IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                     Clock::time_point deadline) override;

private:
    std::string path_;
    unsigned baud_;
    Parity parity_;
    std::shared_ptr<const WakeSignal> wake_;  // may be null: nothing wakes the waits early
    int fd_ = -1;

    [[nodiscard]] WaitOutcome wait(short events, Clock::time_point deadline) const;
};

}  // namespace nivo::modbus
