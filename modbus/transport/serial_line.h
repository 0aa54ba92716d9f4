#pragma once
// A serial port opened exclusively in raw mode, read and written against deadlines. POSIX: a tty
// set through termios2 (serial_line_posix.cpp); Windows: a COM port through the Win32
// communications functions with overlapped I/O (serial_line_win32.cpp).
// Thread: one thread at a time (the owning client serializes its callers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modbus/client.h"
#include "modbus/transport/byte_link.h"
#include "modbus/transport/wake_signal.h"

namespace nivo::modbus {

class SerialLine final : public ByteLink {
public:
    // `port` is a device path on POSIX (/dev/ttyUSB0) and a COM port name on Windows (COM3).
    // With a `wake`, every wait on the port also ends once it is raised: reads and writes then
    // fail at once with ECANCELED (the client takes that as a lost line and closes it, which is
    // what a cancelled caller wants), whatever their deadline.
    SerialLine(std::string port, unsigned baud, Parity parity,
               std::shared_ptr<const WakeSignal> wake = nullptr)
        : name_(std::move(port)), baud_(baud), parity_(parity), wake_(std::move(wake)) {}
    ~SerialLine() override { close(); }

    // Opens the port exclusively: no other process or handle gets it while we hold it (POSIX:
    // TIOCEXCL, and a flock that covers root, for whom TIOCEXCL alone is no bar; Windows: COM
    // ports open exclusively, and a named object of ours makes two of our handles refuse each
    // other also where the port itself does not, as under Wine). Any open line is closed first.
    // The line's settings as found are put back when it is closed, so that a search through
    // every baud rate leaves the port as it was. Opening does not block, so the deadline is not
    // needed.
    [[nodiscard]] std::optional<Error> open(Clock::time_point deadline) override;
    void close() override { port_.reset(); }
    [[nodiscard]] bool isOpen() const override { return port_ != nullptr; }

    [[nodiscard]] IoOutcome writeAll(std::span<const uint8_t> bytes,
                                     Clock::time_point deadline) override;
    // Never Closed: a port that went away (adapter unplugged) is Failed with EIO.
    [[nodiscard]] IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                     Clock::time_point deadline) override;

private:
    struct Port;  // the open port and its settings as found, of the platform's own
    struct Closer {
        void operator()(Port* port) const;  // puts the settings back and closes the port
    };

    std::string name_;
    unsigned baud_;
    Parity parity_;
    std::shared_ptr<const WakeSignal> wake_;  // may be null: nothing wakes the waits early
    std::unique_ptr<Port, Closer> port_;
};

// How users of this platform name a serial port, for help texts and examples: "/dev/ttyUSB0",
// "COM3".
[[nodiscard]] std::string_view exampleSerialPort();
// What names a serial port here, for messages: "a device path", "a COM port from COM1 to COM255".
[[nodiscard]] std::string_view serialPortNameRule();
// Whether `name` can name a serial port here: on POSIX any path (the open tells whether it is a
// tty), on Windows COM1 to COM255 only (comPortNumber), never a path.
[[nodiscard]] bool isSerialPortName(std::string_view name);

}  // namespace nivo::modbus
