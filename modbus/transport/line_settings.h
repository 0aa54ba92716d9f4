#pragma once
// Raw serial line settings through termios2. The kernel's termios2 interface takes any baud rate
// (BOTHER), so rates without a Bxxxx constant such as 14400 are really set, not rounded. POSIX
// only: the Windows serial line sets its port through a DCB.
//
// This header is free of <termios.h> and <asm/termbits.h> on purpose: the two define the same
// names differently, so only line_settings_posix.cpp includes the asm headers.
#include <cstdint>
#include <optional>
#include <vector>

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

// A line's whole termios2 as it was found, to be put back as it was.
struct SavedLine {
    std::vector<uint8_t> bytes;
};

// nullopt with `err` set when the ioctl fails.
[[nodiscard]] std::optional<SavedLine> saveLine(int fd, int& err);
// Puts the saved settings back at once (output still queued goes at the restored rate); 0 or the
// errno of the failing call.
[[nodiscard]] int restoreLine(int fd, const SavedLine& saved);

}  // namespace nivo::modbus
