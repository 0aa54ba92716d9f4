// The tests' child process on Windows ends its output with the program, even when a process the
// program started holds the program's standard handles for longer.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/child_process.h"

namespace nivo::test {
namespace {

// Only a guard against a hang.
constexpr std::chrono::milliseconds kHangGuard{120000};

TEST(ChildProcessOnWindows, OutputEndsWithTheProgramWhileAProcessItLeftHoldsThePipes) {
    const std::string event = "nivo-test-linger-" + std::to_string(::GetCurrentProcessId());
    const HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_NE(release, nullptr);
    {
        ChildProcess probe(NIVO_LINGER_PROBE, {"leave", event});
        EXPECT_EQ(probe.wait(after(kHangGuard)), 0) << probe.err;
        EXPECT_EQ(probe.out, "left one behind\n");
        EXPECT_EQ(probe.err, "");
        // The left process is still there and still holds the pipes: the end must not wait
        // for it.
        EXPECT_EQ(::WaitForSingleObject(release, 0), WAIT_TIMEOUT);
    }
    ::SetEvent(release);
    ::CloseHandle(release);
}

}  // namespace
}  // namespace nivo::test
