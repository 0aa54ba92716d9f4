// termios2 (BOTHER) sets any baud rate, 14400 included, which the glibc termios API can't.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "sim/wire/serial_line.h"

namespace nivo::sim {

UniqueFd openSerialDevice(const std::string& path, const LineSettings& line) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return {};
    termios2 tio{};
    if (::ioctl(fd.get(), TCGETS2, &tio) != 0) return {};
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
    if (line.parity == kParityEven) tio.c_cflag |= PARENB;
    tio.c_ispeed = static_cast<speed_t>(line.baud);
    tio.c_ospeed = static_cast<speed_t>(line.baud);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(fd.get(), TCSETS2, &tio) != 0) return {};
    return fd;
}

}  // namespace nivo::sim
