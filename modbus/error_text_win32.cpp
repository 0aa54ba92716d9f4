#include <array>
#include <cerrno>

#include "modbus/error_text.h"

namespace nivo::modbus {
namespace {

struct ErrnoWords {
    int err;
    const char* text;
};

// glibc's words for every errno the Windows transports give (windows_error.h), so that a
// message reads the same on both platforms; Windows' own C library knows none of the network
// errors and words some of the rest oddly ("Resource device").
constexpr std::array kWords{
    ErrnoWords{EPERM, "Operation not permitted"},
    ErrnoWords{ENOENT, "No such file or directory"},
    ErrnoWords{EINTR, "Interrupted system call"},
    ErrnoWords{EIO, "Input/output error"},
    ErrnoWords{EBADF, "Bad file descriptor"},
    ErrnoWords{EAGAIN, "Resource temporarily unavailable"},
    ErrnoWords{ENOMEM, "Cannot allocate memory"},
    ErrnoWords{EACCES, "Permission denied"},
    ErrnoWords{EBUSY, "Device or resource busy"},
    ErrnoWords{ENODEV, "No such device"},
    ErrnoWords{EINVAL, "Invalid argument"},
    ErrnoWords{EMFILE, "Too many open files"},
    ErrnoWords{ENOTTY, "Inappropriate ioctl for device"},
    ErrnoWords{EPIPE, "Broken pipe"},
    ErrnoWords{EADDRINUSE, "Address already in use"},
    ErrnoWords{EADDRNOTAVAIL, "Cannot assign requested address"},
    ErrnoWords{EAFNOSUPPORT, "Address family not supported by protocol"},
    ErrnoWords{ECANCELED, "Operation canceled"},
    ErrnoWords{ECONNABORTED, "Software caused connection abort"},
    ErrnoWords{ECONNREFUSED, "Connection refused"},
    ErrnoWords{ECONNRESET, "Connection reset by peer"},
    ErrnoWords{EHOSTUNREACH, "No route to host"},
    ErrnoWords{EINPROGRESS, "Operation now in progress"},
    ErrnoWords{ENETDOWN, "Network is down"},
    ErrnoWords{ENETRESET, "Network dropped connection on reset"},
    ErrnoWords{ENETUNREACH, "Network is unreachable"},
    ErrnoWords{ENOBUFS, "No buffer space available"},
    ErrnoWords{ENOTCONN, "Transport endpoint is not connected"},
    ErrnoWords{ENOTSOCK, "Socket operation on non-socket"},
    ErrnoWords{ETIMEDOUT, "Connection timed out"},
    ErrnoWords{EWOULDBLOCK, "Resource temporarily unavailable"},
};

}  // namespace

std::string errnoText(int err) {
    for (const ErrnoWords& w : kWords) {
        if (w.err == err) return w.text;
    }
    return "Unknown error " + std::to_string(err);
}

}  // namespace nivo::modbus
