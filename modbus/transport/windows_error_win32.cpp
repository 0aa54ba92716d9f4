/*
 * Turns Win32 and Winsock codes into errno values and readable text, and builds from the two the
 * error for a COM port that would not open. A fixed table gives the errno and the system's own
 * message table gives the wording. The COM port case settles four codes itself and hands the rest
 * to the other two functions.
 */
#include "modbus/transport/windows_error.h"

#include <winsock2.h>

#include <array>
#include <cerrno>

#include "modbus/transport/serial_port.h"

namespace nivo::modbus {
namespace {

struct CodeErrno {
    DWORD code;
    int err;
};

// Serial devices that go away (an unplugged USB adapter, a pseudo-terminal behind Wine whose
// other end closed) fail with any of the device errors here; each is the EIO a POSIX tty gives.
constexpr std::array kErrnoOf{
    CodeErrno{ERROR_FILE_NOT_FOUND, ENOENT},
    CodeErrno{ERROR_PATH_NOT_FOUND, ENOENT},
    CodeErrno{ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    CodeErrno{ERROR_ACCESS_DENIED, EACCES},
    CodeErrno{ERROR_INVALID_HANDLE, EBADF},
    CodeErrno{ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    CodeErrno{ERROR_OUTOFMEMORY, ENOMEM},
    CodeErrno{ERROR_SHARING_VIOLATION, EBUSY},
    CodeErrno{ERROR_INVALID_PARAMETER, EINVAL},
    CodeErrno{ERROR_BROKEN_PIPE, EIO},
    CodeErrno{ERROR_NOT_READY, EIO},
    CodeErrno{ERROR_BAD_COMMAND, EIO},
    CodeErrno{ERROR_GEN_FAILURE, EIO},
    CodeErrno{ERROR_DEVICE_NOT_CONNECTED, EIO},
    CodeErrno{ERROR_DEVICE_REMOVED, EIO},
    CodeErrno{ERROR_SEM_TIMEOUT, ETIMEDOUT},
    CodeErrno{ERROR_OPERATION_ABORTED, ECANCELED},
    CodeErrno{WSAEINTR, EINTR},
    CodeErrno{WSAEACCES, EACCES},
    CodeErrno{WSAEINVAL, EINVAL},
    CodeErrno{WSAEMFILE, EMFILE},
    CodeErrno{WSAEWOULDBLOCK, EWOULDBLOCK},
    CodeErrno{WSAEINPROGRESS, EINPROGRESS},
    CodeErrno{WSAENOTSOCK, ENOTSOCK},
    CodeErrno{WSAEAFNOSUPPORT, EAFNOSUPPORT},
    CodeErrno{WSAEADDRINUSE, EADDRINUSE},
    CodeErrno{WSAEADDRNOTAVAIL, EADDRNOTAVAIL},
    CodeErrno{WSAENETDOWN, ENETDOWN},
    CodeErrno{WSAENETUNREACH, ENETUNREACH},
    CodeErrno{WSAENETRESET, ENETRESET},
    CodeErrno{WSAECONNABORTED, ECONNABORTED},
    CodeErrno{WSAECONNRESET, ECONNRESET},
    CodeErrno{WSAENOBUFS, ENOBUFS},
    CodeErrno{WSAENOTCONN, ENOTCONN},
    CodeErrno{WSAESHUTDOWN, EPIPE},
    CodeErrno{WSAETIMEDOUT, ETIMEDOUT},
    CodeErrno{WSAECONNREFUSED, ECONNREFUSED},
    CodeErrno{WSAEHOSTUNREACH, EHOSTUNREACH},
};

}  // namespace

// Searches the table from the front. Zero, the success code, has no entry and also comes out as
// EIO, so pass only the code of a call that failed.
int errnoFromWindows(DWORD code) {
    for (const CodeErrno& c : kErrnoOf) {
        if (c.code == code) return c.err;
    }
    return EIO;
}

std::string windowsErrorText(DWORD code) {
    constexpr DWORD kTextSize = 512;
    std::array<char, kTextSize> buf{};
    // Some system messages hold placeholders such as %1. No arguments are passed here, so
    // FORMAT_MESSAGE_IGNORE_INSERTS must stay, or formatting those would fail.
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buf.data(),
                               kTextSize, nullptr);
    // No English text installed: the user's language, then the bare number.
    if (n == 0) {
        n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf.data(), kTextSize, nullptr);
    }
    if (n == 0) return "Windows error " + std::to_string(code);
    // Trims from the end: "specified.\r\n" loses the line feed, the carriage return and the full
    // stop in turn. The n > 0 test comes first so that a text of nothing but these characters ends
    // as an empty string instead of reading before the buffer.
    while (n > 0 &&
           (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == '.' || buf[n - 1] == ' ')) {
        --n;
    }
    return std::string(buf.data(), n);
}

Error comPortOpenError(const std::string& port, DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return openError(port, "no such port", ENOENT);
        // Here access denied becomes EBUSY, while the general table gives EACCES for the same
        // code, so this case must not fall through to errnoFromWindows.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return openError(port, "port is in use", EBUSY);
        default:
            return openError(port, windowsErrorText(code), errnoFromWindows(code));
    }
}

}  // namespace nivo::modbus
