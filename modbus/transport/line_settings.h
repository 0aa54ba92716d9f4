#pragma once
// Raw serial line settings through termios2. The kernel's termios2 interface takes any baud rate
// (BOTHER), so rates without a Bxxxx constant such as 14400 are really set, not rounded.
//
// This header is free of <termios.h> and <asm/termbits.h> on purpose: the two define the same
// names differently, so only line_settings.cpp includes the asm headers.
#include <optional>

#include "modbus/client.h"

namespace nivo::modbus {

// What a line is set to, as the kernel reports it.
struct LineSettings {
    unsigned inputBaud = 0;
    unsigned outputBaud = 0;
    int dataBits = 0;
    int stopBits = 0;
    bool parityEnabled = false;  // PARENB: the UART sends and expects a parity bit
    bool parityOdd = false;
    bool parityChecked = false;  // INPCK: bytes failing the parity check are dropped
    bool raw = false;            // no canonical mode, echo, signals or output processing
};

// Raw mode, 8 data bits, 1 stop bit, the given parity and baud rate, receiver on, modem lines
// ignored. Returns 0 or the errno of the failing call.
[[nodiscard]] int applyRawLine(int fd, unsigned baud, Parity parity);

// Reads the settings back; nullopt with `err` set when the ioctl fails.
[[nodiscard]] std::optional<LineSettings> readLineSettings(int fd, int& err);

}  // namespace nivo::modbus
