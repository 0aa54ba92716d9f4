// The POSIX serial port list's reason for a port the user may not open: Linux's dialout group.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QPointer>

#include "sim/station.h"
#include "tests/connection/connection_test_support.h"

namespace nivo::test {
namespace {

// Runs as an unprivileged user for file access while it lives: root opens a port whatever its
// mode, but a non-zero filesystem uid drops root's override of file permissions on this thread.
class UnprivilegedFileAccess {
public:
    UnprivilegedFileAccess() {
        if (::geteuid() == 0) ::setfsuid(kNobody);
    }
    ~UnprivilegedFileAccess() {
        if (::geteuid() == 0) ::setfsuid(0);
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
};

// A port the user may not open: the list stays as it is and the log says what to do.
TEST(ConnectionDialog, APortTheUserMayNotOpenIsLeftOutWithWhatToDo) {
    sim::Station station;
    const std::string pty = station.openPty();
    ASSERT_FALSE(pty.empty());
    struct stat before {};
    ASSERT_EQ(::stat(pty.c_str(), &before), 0);
    ASSERT_EQ(::chmod(pty.c_str(), 0), 0);
    TestPorts ports;
    ports.add(pty, QStringLiteral("Adapter"));
    TestApp app(withPorts(ports));
    QPointer<ConnectionDialog> d;
    {
        const UnprivilegedFileAccess asUser;
        d = openConnectionDialog(app.ctx());
    }
    ASSERT_EQ(::chmod(pty.c_str(), before.st_mode & ALLPERMS), 0);
    EXPECT_EQ(app.logLines(),
              (QStringList{QStringLiteral("Available COM Ports: []"),
                           QStringLiteral("Left out %1: permission denied — add your user to "
                                          "the 'dialout' group and log in again")
                               .arg(QString::fromStdString(pty))}));
    EXPECT_EQ(d->portBox()->count(), 0);
    d->close();
}

}  // namespace
}  // namespace nivo::test
