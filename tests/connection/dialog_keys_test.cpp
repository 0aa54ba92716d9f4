// Keys in the connection dialog and the scan window: Enter in an entry presses no button (the
// first one would be the slave ID scan), and the scan window's "Cancel" is a full-size target.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/connection_state.h"
#include "connection/scan_window.h"
#include "core/link/device_link.h"
#include "sim/station.h"
#include "tests/connection/connection_test_support.h"

namespace nivo::test {
namespace {

TEST(ConnectionDialogKeys, EnterInAnyEntryPressesNothing) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    TestApp app;
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    ASSERT_TRUE(d);
    fillTcp(d, port);
    EXPECT_FALSE(d->scanButton()->isDefault());

    const std::pair<const char*, QWidget*> entries[] = {
        {"slave ID", d->slaveIdEntry()},
        {"IP address", d->ipEntry()},
        {"server port", d->serverPortEntry()},
        {"time-out", d->timeoutEntry()},
        {"COM port", d->portBox()},
    };
    for (const auto& [what, entry] : entries) {
        SCOPED_TRACE(what);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            entry->setFocus();
            QTest::keyClick(entry, key);
            // Clicks are delivered queued: let them through before looking.
            QCoreApplication::processEvents();
            ASSERT_TRUE(d) << "the dialog closed";
            EXPECT_EQ(d->scanWindow(), nullptr) << "a scan started";
            EXPECT_EQ(QApplication::activeModalWidget(), d.data());
        }
    }
    EXPECT_TRUE(station.requests().empty()) << "something was sent";
    EXPECT_FALSE(app.ctx().connection.connected());
    d->close();
}

TEST(ScanWindowLook, CancelIsAsWideAsAPlainButtonOfTheStyle) {
    ScanWindow w(nullptr, QStringLiteral("TCP/IP 127.0.0.1:502"), {});
    w.show();
    QPushButton plain(w.cancelButton()->text());
    plain.setFont(w.cancelButton()->font());
    EXPECT_GE(w.cancelButton()->width(), plain.sizeHint().width());
    EXPECT_FALSE(w.cancelButton()->isDefault());
    EXPECT_FALSE(w.cancelButton()->autoDefault());
}

}  // namespace
}  // namespace nivo::test
