// The connection dialog end to end: against the station simulator over real TCP sockets and
// ptys offered by a test port lister.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "connection/dialog_teardown.h"
#include "core/link/device_link.h"
#include "sim/station.h"
#include "tests/connection/connection_test_support.h"
#include "tests/support/serial_pair.h"
#include "ui/widgets/widgets.h"

namespace nivo::test {
namespace {

// Opens the connection dialog in a test app, works its widgets and checks the log lines, the
// popups, the link and the main window. The far end is a simulated station on a loopback TCP port
// or a serial line, and TestPorts decides which serial ports the dialog is offered. A successful
// connect makes the dialog go away, while a failed one leaves it open with one message box, so
// tests that look at the dialog afterwards hold it in a QPointer. Some tests click the buttons,
// which needs them enabled; others call doSerial() or doTcp() directly, which does not.
const QColor kGreen{0x2E, 0x7D, 0x32};
const QColor kGreenHover{0x1B, 0x5E, 0x20};

// Reads the measurement block over the current link and tells whether an answer came. The read
// lands in the station's request log, so a test that counts requests has to count this one too.
bool canRead(AppContext& ctx) {
    return ctx.link
        ->request(modbus::readHoldingRegisters(station::kMeasBlockStart, station::kMeasBlockCount))
        .answered();
}

// The order in which the dialog went away and the main window changed.
struct ConnectOrder {
    // A QPointer turns null when its object is destroyed, so it can be asked about the dialog
    // after the dialog has gone.
    QPointer<ConnectionDialog> dialog;
    bool dialogGoneWhenWindowChanged = false;
    bool windowChanged = false;

    // Listens to the Reconnect action because connecting enables it, which makes its changed
    // signal a sign that the window has switched over. Create this before the connect is started,
    // or the first change is missed.
    ConnectOrder(ConnectionDialog* d, MainWindow& w) : dialog(d) {
        QObject::connect(w.actReconnect(), &QAction::changed, [this] {
            // Only the first change is recorded. By a later one the dialog could have gone in the
            // meantime, which would hide a wrong order.
            if (windowChanged) return;
            windowChanged = true;
            dialogGoneWhenWindowChanged = dialog.isNull();
        });
    }
};

TEST(ConnectionDialog, StartValuesAndLayout) {
    TestApp app;
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Connect to Device"));
    EXPECT_EQ(d->size(), QSize(500, 560));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "not resizable";
    EXPECT_EQ(QApplication::activeModalWidget(), d.data()) << "holds the input grab";
    EXPECT_EQ(d->typeMenu()->currentText(), QStringLiteral("Serial Connection"));
    EXPECT_EQ(d->slaveIdEntry()->text(), QStringLiteral("42"));
    EXPECT_EQ(d->baudMenu()->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(d->baudMenu()->count(), 7);
    EXPECT_EQ(d->frameMenu()->currentText(), QStringLiteral("8-E-1"));
    EXPECT_EQ(d->serverPortEntry()->text(), QStringLiteral("502"));
    EXPECT_EQ(d->timeoutEntry()->text(), QStringLiteral("3"));
    // The address only has to be filled in; its value is not pinned. The whole TCP side starts
    // disabled because the dialog opens on the serial type.
    EXPECT_FALSE(d->ipEntry()->text().isEmpty());
    EXPECT_FALSE(d->ipEntry()->isEnabled());
    EXPECT_FALSE(d->serverPortEntry()->isEnabled());
    EXPECT_FALSE(d->timeoutEntry()->isEnabled());
    EXPECT_FALSE(d->tcpButton()->isEnabled());
    // The enabled flag and the colour are separate properties of the button, so both are checked.
    EXPECT_EQ(buttonColor(d->tcpButton()), QColor("gray"));
    EXPECT_EQ(d->scanButton()->text(), QString::fromUtf8("Scan for Slave ID  \U0001F50D"));
    EXPECT_EQ(d->serialButton()->text(), QString::fromUtf8("Connect Serial  \U0001F50C"));
    EXPECT_EQ(d->tcpButton()->text(), QString::fromUtf8("Connect TCP/IP  \U0001F310"));
    d->close();
}

TEST(ConnectionDialog, ConnectsOverTcpAndTheWindowChangesOnlyOnceTheDialogIsGone) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    TestApp app;
    ConnectionDialog* d = openConnectionDialog(app.ctx());
    fillTcp(d, port);
    d->slaveIdEntry()->setText(QStringLiteral("42"));
    ConnectOrder order(d, app.app().window());

    QTest::mouseClick(d->tcpButton(), Qt::LeftButton);
    // The wait goes through the QPointer in order, because d is a plain pointer and must not be
    // used once the dialog has been destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.dialog.isNull(); }, kWaitMs));

    EXPECT_TRUE(order.windowChanged);
    EXPECT_TRUE(order.dialogGoneWhenWindowChanged);
    EXPECT_TRUE(app.popups().boxes.empty());
    // The whole log is compared, so an extra line fails as well. The first line comes from listing
    // the ports when the dialog opened, the second from the connect.
    EXPECT_EQ(
        app.logLines(),
        (QStringList{QStringLiteral("Available COM Ports: []"),
                     QStringLiteral("Connected: TCP/IP 127.0.0.1:%1 | Slave ID: 42").arg(port)}));
    EXPECT_TRUE(app.ctx().connection.connected());
    EXPECT_FALSE(app.app().window().actConnect()->isEnabled());
    EXPECT_TRUE(app.app().window().actDisconnect()->isEnabled());
    EXPECT_EQ(app.ctx().link->slaveId(), "42");
    ASSERT_TRUE(app.ctx().link->isOpen());

    // The link is the station, with 3 retries per request: three dropped connections in a row
    // still end in an answer, on the fourth send.
    station.clearRequests();
    station.injectFault(sim::Fault::DropConnection, 3);
    EXPECT_TRUE(canRead(app.ctx()));
    EXPECT_EQ(station.requests().size(), 4u);
}

TEST(ConnectionDialog, ConnectsOverASerialPort) {
    // Declared before the station and the app, so it is destroyed after both of them.
    test::PairHold hold;
    sim::Station station;
    const std::string pty = test::serveOverSerial(station, hold);
    ASSERT_FALSE(pty.empty());
    TestPorts ports;
    ports.add(pty, QStringLiteral("Station on a pty"));
    TestApp app(withPorts(ports));
    ConnectionDialog* d = openConnectionDialog(app.ctx());
    // The box shows the description of the port, while the log lines below name the device path.
    // The dialog therefore has to map the chosen text back to a path.
    EXPECT_EQ(d->portBox()->currentText(), QStringLiteral("Station on a pty"));
    EXPECT_TRUE(d->serialButton()->isEnabled());
    EXPECT_EQ(buttonColor(d->serialButton()), kGreen);
    EXPECT_EQ(buttonHoverColor(d->serialButton()), kGreenHover);
    d->slaveIdEntry()->setText(QStringLiteral("42"));
    d->frameMenu()->setCurrentText(QStringLiteral("8-E-1"));
    ConnectOrder order(d, app.app().window());

    QTest::mouseClick(d->serialButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.dialog.isNull(); }, kWaitMs));

    EXPECT_TRUE(order.dialogGoneWhenWindowChanged);
    const QString dev = QString::fromStdString(pty);
    EXPECT_EQ(
        app.logLines(),
        (QStringList{
            QStringLiteral("Available COM Ports: ['%1']").arg(dev),
            QStringLiteral("Connected: %1 | Baud: 19200 | Frame: 8-E-1 | Slave ID: 42").arg(dev)}));
    EXPECT_TRUE(app.ctx().connection.connected());
    EXPECT_TRUE(canRead(app.ctx()));

    // The link holds the port exclusively: a second enumeration leaves it out, says why, and with
    // no usable port the serial side can't be used.
    QPointer<ConnectionDialog> again = openConnectionDialog(app.ctx());
    // Skips the two lines already checked above, the first port list and the "Connected" line, and
    // leaves what the second dialog logged.
    EXPECT_EQ(app.logLines().mid(2),
              (QStringList{QStringLiteral("Available COM Ports: []"),
                           QStringLiteral("Left out %1: in use by another program").arg(dev)}));
    EXPECT_EQ(again->portBox()->count(), 0);
    EXPECT_TRUE(again->portBox()->currentText().isEmpty());
    EXPECT_FALSE(again->serialButton()->isEnabled());
    EXPECT_EQ(buttonColor(again->serialButton()), QColor("gray"));
    EXPECT_EQ(buttonHoverColor(again->serialButton()), QColor("gray"));
    again->close();
    EXPECT_TRUE(canRead(app.ctx())) << "enumerating must not disturb the link";
}

TEST(ConnectionDialog, NoUsablePort) {
    TestPorts ports;
    // The lister offers this port, yet it must not appear in the box: being offered is not enough
    // to be listed as available, and the log gives the reason.
    ports.add(test::kMissingPort, QStringLiteral("Gone"));
    TestApp app(withPorts(ports));
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    EXPECT_EQ(app.logLines(), (QStringList{QStringLiteral("Available COM Ports: []"),
                                           QStringLiteral("Left out %1: %2")
                                               .arg(QString::fromUtf8(test::kMissingPort),
                                                    QString::fromUtf8(test::kMissingPortReason))}));
    EXPECT_EQ(d->portBox()->count(), 0);
    EXPECT_TRUE(d->portBox()->currentText().isEmpty());
    EXPECT_FALSE(d->serialButton()->isEnabled());
    EXPECT_EQ(buttonColor(d->serialButton()), QColor("gray"));

    // Typing the name of a port that isn't offered doesn't get past the check.
    for (const QString& typed : {QString(), QStringLiteral("Gone"), QStringLiteral("/dev/ttyS0")}) {
        app.popups().boxes.clear();
        d->portBox()->setEditText(typed);
        // Called directly because the button is disabled here and a click would not reach the
        // handler. The handler has to refuse the text by itself.
        d->doSerial();
        ASSERT_EQ(app.popups().boxes.size(), 1u) << typed.toStdString();
        EXPECT_EQ(app.popups().boxes[0].kind, QStringLiteral("info"));
        EXPECT_EQ(app.popups().boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(app.popups().boxes[0].message, QStringLiteral("Please select a valid COM port."));
    }
    EXPECT_TRUE(d);
    EXPECT_FALSE(app.ctx().link->isOpen());
    d->close();
}

TEST(ConnectionDialog, SwitchingTypesBackAndForth) {
    test::PairHold hold;
    sim::Station station;
    TestPorts ports;
    ports.add(test::serveOverSerial(station, hold), QStringLiteral("Station"));
    TestApp app(withPorts(ports));
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());

    // As the user does it: the option menu, from the keyboard.
    QTest::keyClick(d->typeMenu(), Qt::Key_Down);
    // Stops here if the key did not change the type, since the checks that follow would then
    // describe the wrong side of the dialog.
    ASSERT_EQ(d->typeMenu()->currentText(), QStringLiteral("Modbus TCP/IP"));
    EXPECT_FALSE(d->portBox()->isEnabled());
    EXPECT_FALSE(d->serialButton()->isEnabled());
    EXPECT_EQ(buttonColor(d->serialButton()), QColor("gray"));
    EXPECT_TRUE(d->ipEntry()->isEnabled());
    EXPECT_TRUE(d->serverPortEntry()->isEnabled());
    EXPECT_TRUE(d->timeoutEntry()->isEnabled());
    EXPECT_TRUE(d->tcpButton()->isEnabled());
    EXPECT_EQ(buttonColor(d->tcpButton()), kGreen);
    EXPECT_EQ(buttonHoverColor(d->tcpButton()), kGreenHover);

    QTest::keyClick(d->typeMenu(), Qt::Key_Up);
    ASSERT_EQ(d->typeMenu()->currentText(), QStringLiteral("Serial Connection"));
    EXPECT_TRUE(d->portBox()->isEnabled());
    // The chosen port survives the switch to TCP and back, so the user doesn't have to pick it
    // again.
    EXPECT_EQ(d->portBox()->currentText(), QStringLiteral("Station"));
    EXPECT_TRUE(d->serialButton()->isEnabled());
    EXPECT_EQ(buttonColor(d->serialButton()), kGreen);
    EXPECT_FALSE(d->ipEntry()->isEnabled());
    EXPECT_FALSE(d->serverPortEntry()->isEnabled());
    EXPECT_FALSE(d->timeoutEntry()->isEnabled());
    EXPECT_FALSE(d->tcpButton()->isEnabled());
    EXPECT_EQ(buttonColor(d->tcpButton()), QColor("gray"));
    d->close();
}

TEST(ConnectionDialog, TwoPortsWithOneDescriptionOpenTheFirstInSortedOrder) {
    test::PairHold holdA;
    test::PairHold holdB;
    sim::Station a;
    sim::Station b;
    std::string pa = test::serveOverSerial(a, holdA);
    std::string pb = test::serveOverSerial(b, holdB, std::nullopt, test::Pair::Second);
    ASSERT_FALSE(pa.empty());
    ASSERT_FALSE(pb.empty());
    sim::Station* first = &a;
    sim::Station* second = &b;
    // The device names are not known beforehand, so names and station pointers are swapped
    // together. If pb sorts before pa, then pa afterwards holds the name of station b and first
    // points to b.
    if (deviceNameLess(QString::fromStdString(pb), QString::fromStdString(pa))) {
        std::swap(pa, pb);
        std::swap(first, second);
    }
    TestPorts ports;  // offered in reverse order
    // Offering the later name first means that opening pa can only come from sorting, not from the
    // order of the list.
    ports.add(pb, QStringLiteral("USB Serial"));
    ports.add(pa, QStringLiteral("USB Serial"));
    TestApp app(withPorts(ports));
    ConnectionDialog* d = openConnectionDialog(app.ctx());
    // Two ports with the same description must both stay in the box; neither may replace the
    // other.
    ASSERT_EQ(d->portBox()->count(), 2);
    d->doSerial();

    EXPECT_TRUE(app.logLines().last().startsWith(
        QStringLiteral("Connected: %1 | ").arg(QString::fromStdString(pa))));
    EXPECT_TRUE(canRead(app.ctx()));
    // The one request is the read made by canRead(); connecting sends none. The other station must
    // have seen nothing.
    EXPECT_EQ(first->requests().size(), 1u);
    EXPECT_TRUE(second->requests().empty());
}

TEST(ConnectionDialog, APortThatDisappearsAfterEnumerationFailsWithABox) {
    // Taking a port away needs a serial line that is a pty, so the test is skipped where it is
    // not.
    if (!test::kSerialLineIsAPty) GTEST_SKIP() << test::kNoPortGoingAway;
    sim::Station station;
    const std::string pty = station.openPty();
    TestPorts ports;
    ports.add(pty, QStringLiteral("Station"));
    TestApp app(withPorts(ports));
    // The dialog has to be opened while the port still works. Otherwise the port would be left out
    // of the list, and the test would meet the message about selecting a valid port instead of a
    // failed open.
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    station.stopRtu();  // the cable is pulled
    d->doSerial();
    ASSERT_EQ(app.popups().boxes.size(), 1u);
    EXPECT_EQ(app.popups().boxes[0].title, QStringLiteral("Error"));
    // The message names the device path, not the description "Station" shown in the box.
    EXPECT_EQ(app.popups().boxes[0].message,
              QStringLiteral("Could not connect to %1.\nIs the port already open?")
                  .arg(QString::fromStdString(pty)));
    EXPECT_TRUE(d) << "the dialog stays open for another try";
    EXPECT_FALSE(app.ctx().connection.connected());
    d->close();
}

TEST(ConnectionDialog, AnUnreachableServerFailsWithABoxAndTheDialogStays) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    // Listening first and then stopping yields a real port number with no listener behind it.
    station.stopTcp();  // nobody listens there any more
    TestApp app;
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    fillTcp(d, port, QStringLiteral("1"));
    d->doTcp();
    ASSERT_EQ(app.popups().boxes.size(), 1u);
    EXPECT_EQ(app.popups().boxes[0].message,
              QStringLiteral("Could not connect to 127.0.0.1:%1.").arg(port));
    EXPECT_TRUE(d);
    EXPECT_FALSE(app.ctx().link->isOpen());
    d->close();
}

TEST(ConnectionDialog, ClosingWithoutConnectingChangesNothing) {
    TestApp app;
    MainWindow& w = app.app().window();
    QPointer<ConnectionDialog> seen;
    // Registered before the trigger, because trigger() doesn't return until the dialog has closed,
    // and by then it would be too late to act on it.
    onNextConnectionDialog([&seen](ConnectionDialog* d) {
        seen = d;
        // A changed entry makes the later check on the link meaningful: 7 was typed but never
        // confirmed, so the link must still say 42.
        d->slaveIdEntry()->setText(QStringLiteral("7"));
        d->close();  // as the window manager does
    });
    w.actConnect()->trigger();  // returns once the dialog has been closed
    // Closing and destroying are separate steps, so the test gives the event loop time to finish
    // the second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.isNull(); }, kWaitMs));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(app.ctx().connection.connected());
    EXPECT_FALSE(app.ctx().link->isOpen());
    EXPECT_EQ(app.ctx().link->slaveId(), "42");
    EXPECT_TRUE(w.actConnect()->isEnabled());
    EXPECT_FALSE(w.actReconnect()->isEnabled());
    EXPECT_FALSE(w.actDisconnect()->isEnabled());
    EXPECT_FALSE(w.splash()->parentWidget()->isHidden());
    EXPECT_EQ(w.splashLabel()->text(), kSplashStart);
    EXPECT_TRUE(app.popups().boxes.empty());
}

TEST(ConnectionDialog, FileConnectWaitsForTheDialogAndReturnsConnected) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    TestApp app;
    onNextConnectionDialog([port](ConnectionDialog* d) {
        fillTcp(d, port);
        d->slaveIdEntry()->setText(QStringLiteral("42"));
        d->doTcp();
    });
    // The checks follow without a wait, so by the time trigger() returns the dialog must no longer
    // be modal and the link must be usable.
    app.app().window().actConnect()->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(app.ctx().connection.connected());
    EXPECT_TRUE(canRead(app.ctx()));
}

}  // namespace
}  // namespace nivo::test
