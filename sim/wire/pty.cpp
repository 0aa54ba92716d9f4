// Pseudo-terminals need <termios.h> and <pty.h>, whose struct termios clashes with the kernel's
// termios2 used for real devices in serial_line.cpp; hence two files.
#include <pty.h>
#include <termios.h>

#include <array>

#include "sim/wire/serial_line.h"

namespace nivo::sim {

std::optional<Pty> openRawPty() {
    termios raw{};
    ::cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    if (::openpty(&master, &slave, name.data(), &raw, nullptr) != 0) return std::nullopt;
    Pty pty{UniqueFd(master), UniqueFd(slave), name.data()};
    setCloseOnExec(master);
    setCloseOnExec(slave);
    if (!setNonBlocking(master)) return std::nullopt;
    return pty;
}

}  // namespace nivo::sim
