// Only asm headers here: <termios.h> would clash with <asm/termbits.h>.
#include "modbus/transport/line_settings.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace nivo::modbus {
namespace {

constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr int kDataBits5 = 5;
constexpr int kDataBits6 = 6;
constexpr int kDataBits7 = 7;

// CSIZE is a two-bit field and the three smaller sizes have cases of their own, so the default can
// be nothing but CS8.
int dataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return kDataBits5;
        case CS6:
            return kDataBits6;
        case CS7:
            return kDataBits7;
        default:
            return kDataBits;
    }
}

}  // namespace

// Starts from the line's present settings and changes the named bits, since TCSETS2 writes the
// whole structure and a zeroed one would wipe the control characters and flags not dealt with
// here.
int applyRawLine(int fd, unsigned baud, Parity parity) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;

    // Raw: bytes pass untouched in both directions, reads return what has arrived.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The fields are cleared before new values are ORed in: a leftover Bxxxx code or size bit
    // would otherwise mix with BOTHER or CS8. The input rate has its own copy of the field,
    // IBSHIFT bits higher.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD |
                                        (CBAUD << IBSHIFT));
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    if (parity == Parity::Even) {
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;  // drop bytes that fail the parity check
    }
    // These numbers count because both rate fields now say BOTHER; with a Bxxxx code there the
    // kernel would go by the code.
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    // With VMIN and VTIME both 0 a read returns at once, with 0 bytes if nothing is there, so
    // waiting is left to poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
}

std::optional<LineSettings> readLineSettings(int fd, int& err) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        err = errno;
        return std::nullopt;
    }
    err = 0;
    LineSettings s;
    s.inputBaud = t.c_ispeed;
    s.outputBaud = t.c_ospeed;
    s.dataBits = dataBitsOf(t.c_cflag);
    // CSTOPB set means two stop bits, clear means one.
    s.stopBits = (t.c_cflag & CSTOPB) ? kStopBits + 1 : kStopBits;
    s.parityEnabled = (t.c_cflag & PARENB) != 0;
    s.parityOdd = (t.c_cflag & PARODD) != 0;
    s.parityChecked = (t.c_iflag & INPCK) != 0;
    s.raw = (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_oflag & OPOST) == 0;
    return s;
}

std::optional<SavedLine> saveLine(int fd, int& err) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        err = errno;
        return std::nullopt;
    }
    err = 0;
    SavedLine saved;
    saved.bytes.resize(sizeof t);
    std::memcpy(saved.bytes.data(), &t, sizeof t);
    return saved;
}

int restoreLine(int fd, const SavedLine& saved) {
    termios2 t{};
    // A SavedLine that saveLine did not fill has no bytes and is refused here, before a zeroed
    // structure could reach the line.
    if (saved.bytes.size() != sizeof t) return EINVAL;
    std::memcpy(&t, saved.bytes.data(), sizeof t);
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
}

}  // namespace nivo::modbus
