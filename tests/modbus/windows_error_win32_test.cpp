// Win32 and Winsock codes in the portable code's terms: the errno each becomes, and the words
// each errno is given, as on Linux.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "modbus/error_text.h"
#include "modbus/transport/windows_error.h"

namespace nivo::modbus {
namespace {

TEST(WindowsErrors, EachCodeBecomesTheNearestErrnoWithGlibcsWords) {
    struct Case {
        DWORD code;
        int err;
        const char* words;
    };
    const std::vector<Case> cases = {
        {ERROR_FILE_NOT_FOUND, ENOENT, "No such file or directory"},
        {ERROR_ACCESS_DENIED, EACCES, "Permission denied"},
        {ERROR_SHARING_VIOLATION, EBUSY, "Device or resource busy"},
        {ERROR_OPERATION_ABORTED, ECANCELED, "Operation canceled"},
        // A device that went away, as Wine and Windows say it.
        {ERROR_BROKEN_PIPE, EIO, "Input/output error"},
        {ERROR_NOT_READY, EIO, "Input/output error"},
        {ERROR_GEN_FAILURE, EIO, "Input/output error"},
        {ERROR_DEVICE_REMOVED, EIO, "Input/output error"},
        {WSAECONNREFUSED, ECONNREFUSED, "Connection refused"},
        {WSAETIMEDOUT, ETIMEDOUT, "Connection timed out"},
        {WSAECONNRESET, ECONNRESET, "Connection reset by peer"},
        {WSAENETUNREACH, ENETUNREACH, "Network is unreachable"},
        {WSAEHOSTUNREACH, EHOSTUNREACH, "No route to host"},
        {WSAEWOULDBLOCK, EWOULDBLOCK, "Resource temporarily unavailable"},
        {ERROR_INVALID_FUNCTION, EIO, "Input/output error"},  // none nearer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(errnoFromWindows(c.code), c.err);
        EXPECT_EQ(errnoText(c.err), c.words);
    }
    EXPECT_EQ(errnoText(99999), "Unknown error 99999");
}

TEST(WindowsErrors, TheSystemsWordsComeWithoutTheirFullStopAndLineBreak) {
    const std::string text = windowsErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace nivo::modbus
