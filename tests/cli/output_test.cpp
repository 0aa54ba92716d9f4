// What nivo-cli writes to standard error: every line of a message after "nivo-cli: ", and a
// progress line rewritten in place on a terminal (a real pty), nothing of it into a pipe.
#include "cli/output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace nivo::cli {
namespace {

constexpr int kWaitMs = 5000;

// Everything readable on `fd` until `want` has come, or the wait ends.
std::string readUntil(int fd, const std::string& want) {
    std::string got;
    char buf[256];
    while (got.find(want) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kWaitMs) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(CliOutput, OnATerminalTheProgressLineIsRewrittenAndClearedBeforeAMessage) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    std::FILE* data = std::tmpfile();
    {
        Output out(data, terminal);
        out.progress("read 1 of 3");
        out.progress("read 2 of 3");
        out.message("Out of Range: between -30 and +30.\nEntered: 50");
        out.progress("read 3 of 3");
        out.endProgress();
        out.endProgress();  // nothing left to clear
        out.message("done");
    }
    std::fclose(terminal);
    // The pty turns "\n" into "\r\n" on its way out.
    const std::string got = readUntil(master, "nivo-cli: done\r\n");
    EXPECT_EQ(got,
              "\rnivo-cli: read 1 of 3\x1b[K"
              "\rnivo-cli: read 2 of 3\x1b[K"
              "\r\x1b[Knivo-cli: Out of Range: between -30 and +30.\r\nnivo-cli: Entered: 50\r\n"
              "\rnivo-cli: read 3 of 3\x1b[K"
              "\r\x1b[K"
              "nivo-cli: done\r\n");
    close(master);
    std::fclose(data);
}

TEST(CliOutput, IntoAPipeThereIsNoProgressOnlyTheMessages) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* messages = fdopen(fds[1], "w");
    ASSERT_NE(messages, nullptr);
    std::FILE* data = std::tmpfile();
    {
        Output out(data, messages);
        out.progress("probe 1 of 360, 3 min left");
        out.data("found\n");
        out.endProgress();
        out.message("two\nlines");
    }
    std::fclose(messages);
    EXPECT_EQ(readUntil(fds[0], "lines\n"), "nivo-cli: two\nnivo-cli: lines\n");
    close(fds[0]);
    std::fclose(data);
}

}  // namespace
}  // namespace nivo::cli
