// The slave ID scan end to end: the progress window, the worker and its endings, against the
// station simulator over TCP and over ptys, with the long times shortened.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/connection_state.h"
#include "connection/dialog_teardown.h"
#include "connection/scan_window.h"
#include "core/link/device_link.h"
#include "core/link/scan_worker.h"
#include "modbus/client.h"
#include "sim/station.h"
#include "tests/connection/connection_test_support.h"
#include "tests/support/serial_pair.h"
#include "ui/widgets/widgets.h"

namespace nivo::test {
namespace {

using std::chrono::milliseconds;

// Both transports get the same probe time-out. The two closing delays of 300 ms leave the final
// texts up long enough to be read by a test before the window goes.
Tunables quickScan(Seconds probeTimeout = Seconds(0.2)) {
    Tunables t;
    t.scanTcpTimeout = probeTimeout;
    t.scanSerialTimeout = probeTimeout;
    t.scanPause = milliseconds(1);
    t.scanFoundClose = milliseconds(300);
    t.scanNotFoundClose = milliseconds(300);
    return t;
}

// Returns the probed units in order of arrival, repeats included. It also checks that each request
// reads one holding register at address 0 (function 3), so the tests that use it check the form of
// the probe as well.
std::vector<int> probedUnits(const sim::Station& station) {
    std::vector<int> units;
    for (const sim::RequestRecord& r : station.requests()) {
        EXPECT_EQ(r.function, 3);
        EXPECT_EQ(r.address, 0);
        EXPECT_EQ(r.count, 1);
        units.push_back(r.unit);
    }
    return units;
}

// Both ends are included: range(1, 250) has 250 entries. It is empty when from is greater than to.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// The dialog set to scan the station over TCP.
ConnectionDialog* tcpScanDialog(TestApp& app, uint16_t port) {
    ConnectionDialog* d = openConnectionDialog(app.ctx());
    fillTcp(d, port);
    return d;
}

// A scan talks through a client of its own. The application's link must stay closed and keep its
// slave ID of 42, even when the scan has put another number in the dialog's field.
void expectLinkUntouched(TestApp& app) {
    EXPECT_FALSE(app.ctx().link->isOpen());
    EXPECT_EQ(app.ctx().link->slaveId(), "42");
    EXPECT_FALSE(app.ctx().connection.connected());
}

TEST(SlaveScan, StationAtOneIsFoundOnTheFirstProbeAndFilledInBeforeTheWindowCloses) {
    // The station answers address 1, so the scan has its result after one request.
    sim::Station station({.unit = 1});
    const uint16_t port = station.listenTcp();
    TestApp app(withPorts({}, quickScan()));
    QPointer<ConnectionDialog> d = tcpScanDialog(app, port);

    // The real button is clicked here, which covers its wiring; other tests call doScan directly.
    QTest::mouseClick(d->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->scanWindow() != nullptr; }, kWaitMs));
    QPointer<ScanWindow> w = d->scanWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Scanning for Slave ID"));
    EXPECT_EQ(QApplication::activeModalWidget(), w.data());
    EXPECT_EQ(w->statusLabel()->text(),
              QStringLiteral("Scanning via TCP/IP 127.0.0.1:%1...").arg(port));

    // The order matters: the field is filled first and the window closes after scanFoundClose, 300
    // ms here. If the window went first, the QPointer checked next would be null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->slaveIdEntry()->text() == "1"; }, kWaitMs));
    ASSERT_TRUE(w) << "the field reads 1 while the window is still up";
    EXPECT_EQ(w->statusLabel()->text(),
              QString::fromUtf8("\u2705  Found NIVO slave at address 1!"));
    EXPECT_EQ(w->addressLabel()->text(), QStringLiteral("Populating Slave ID field..."));
    // The bar jumps to its end on success, although just one address was probed.
    EXPECT_EQ(w->progressBar()->value(), w->progressBar()->maximum());
    // With the result in, there is nothing left to cancel while the window waits to close.
    EXPECT_FALSE(w->cancelButton()->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWaitMs));
    ASSERT_TRUE(d) << "the connection dialog stays open";
    EXPECT_EQ(QApplication::activeModalWidget(), d.data()) << "and takes the grab back";
    EXPECT_EQ(d->slaveIdEntry()->text(), QStringLiteral("1"));
    // Finding a station ends the loop: address 2 is not probed.
    EXPECT_EQ(probedUnits(station), std::vector<int>{1});
    EXPECT_TRUE(app.popups().boxes.empty());
    expectLinkUntouched(app);
    d->close();
}

// A TCP probe that times out drops the connection (no keep-open); the next probe connects again.
TEST(SlaveScan, OverTcpAStationBehindTimedOutProbesIsFound) {
    // Addresses 1 and 2 get no answer, so the scan must get through two time-outs of 0.1 s, and
    // the reconnects after them, before it reaches 3.
    sim::Station station({.unit = 3});
    const uint16_t port = station.listenTcp();
    TestApp app(withPorts({}, quickScan(Seconds(0.1))));
    QPointer<ConnectionDialog> d = tcpScanDialog(app, port);
    d->doScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->slaveIdEntry()->text() == "3"; }, kWaitMs));
    // Each address appears once, so a probe that timed out isn't repeated.
    EXPECT_EQ(probedUnits(station), (std::vector<int>{1, 2, 3}));
    d->close();
}

TEST(SlaveScan, StationAt250OverASerialPortIsFoundAndThePortIsFreedAfterwards) {
    test::PairHold hold;
    sim::Station station({.unit = 250});
    const std::string pty = test::serveOverSerial(station, hold);
    TestPorts ports;
    ports.add(pty, QStringLiteral("Station"));
    // The 249 unanswered probes at 0.02 s each take about 5 s in time-outs alone, so a longer
    // time-out here would stretch the test by the same factor.
    TestApp app(withPorts(ports, quickScan(Seconds(0.02))));
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    d->frameMenu()->setCurrentText(QStringLiteral("8-E-1"));
    d->doScan();
    // Read straight after doScan without waiting: the port has been opened and the window made by
    // the time the call returns.
    QPointer<ScanWindow> w = d->scanWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(
        w->statusLabel()->text(),
        QStringLiteral("Scanning via Serial %1 @ 19200 baud...").arg(QString::fromStdString(pty)));

    // 249 silent probes: about 8 s under the address sanitizer, several times that on a
    // loaded machine.
    constexpr int kWholeScanMs = 120000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->slaveIdEntry()->text() == "250"; }, kWholeScanMs));
    // Compares the whole sequence: a skipped, repeated or reordered address fails, even if the
    // station is found.
    EXPECT_EQ(probedUnits(station), range(1, 250));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWaitMs));
    EXPECT_TRUE(trialOpenPort(QString::fromStdString(pty)).opened())
        << "the scan client was closed";
    // The found ID went into the dialog's field alone; the application's own link has not taken it
    // over.
    expectLinkUntouched(app);
    d->close();
}

TEST(SlaveScan, NoStationCountsUpTo255AndSaysSo) {
    test::PairHold hold;
    sim::Station station;
    // The station would otherwise answer at its own unit, 42, and end the scan there. Ten minutes
    // of silence outlast the whole scan.
    station.setSilentFor(std::chrono::minutes(10));
    const std::string pty = test::serveOverSerial(station, hold);
    TestPorts ports;
    ports.add(pty, QStringLiteral("Station"));
    // At 5 ms a probe, the 255 addresses need at least 255 x 0.005 = 1.3 s, well inside the 30 s
    // wait below.
    Tunables t = quickScan(Seconds(0.005));
    t.scanPause = milliseconds(0);
    t.scanNotFoundClose = milliseconds(60000);  // the test closes it
    TestApp app(withPorts(ports, t));
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    d->doScan();
    QPointer<ScanWindow> w = d->scanWindow();
    ASSERT_TRUE(w);

    const QString notFound = QString::fromUtf8("\u274C  No NIVO device found on addresses 1-255.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->statusLabel()->text() == notFound; }, 30000));
    EXPECT_EQ(w->addressLabel()->text(), QStringLiteral("Check wiring and settings."));
    // The last probe showed "Checking address: 255 / 255" with the bar full.
    EXPECT_EQ(w->progressBar()->value(), 255);
    // The label has already been replaced by the closing advice, so the text for the last address
    // is checked through the function that builds it.
    EXPECT_EQ(scanAddressText(255), QStringLiteral("Checking address: 255 / 255"));
    EXPECT_EQ(probedUnits(station), range(1, 255));
    // A scan that finds nothing leaves the number already in the field.
    EXPECT_EQ(d->slaveIdEntry()->text(), QStringLiteral("42"));
    // The one callback still pending is the delayed close, set to a minute above.
    EXPECT_EQ(pendingDialogCallbacks(w), 1) << "the window closes after its delay";
    // Closing the dialog must take the progress window with it now, and not leave it up until the
    // minute is over.
    d->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull() && d.isNull(); }, kWaitMs));
}

TEST(SlaveScan, CancelDuringAFailingProbeEndsAtOnceQuietly) {
    sim::Station station;  // unit 42: silent for unit 1
    const uint16_t port = station.listenTcp();
    // Half a second without an answer gives the click below time to land while address 1 is still
    // being probed.
    Tunables t = quickScan(Seconds(0.5));
    t.scanNotFoundClose = milliseconds(60000);
    TestApp app(withPorts({}, t));
    QPointer<ConnectionDialog> d = tcpScanDialog(app, port);
    d->doScan();
    QPointer<ScanWindow> w = d->scanWindow();
    ASSERT_TRUE(w);
    // Waits until the station has seen the request; a click before that could cancel the scan with
    // no probe under way.
    ASSERT_TRUE(station.waitForRequests(1, milliseconds(kWaitMs)));  // probing address 1
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);

    // Closed as soon as the probe ends: a not-found ending would keep it up for a minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWaitMs));
    // The cancel is noticed before address 2 is probed.
    EXPECT_EQ(probedUnits(station), std::vector<int>{1});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->slaveIdEntry()->text(), QStringLiteral("42"));
    EXPECT_EQ(QApplication::activeModalWidget(), d.data());
    expectLinkUntouched(app);
    d->close();
}

TEST(SlaveScan, CancelDuringAProbeThatIsAnsweredCountsAsFound) {
    sim::Station station({.unit = 1});
    // The reply comes after 300 ms, well within the 2 s time-out, so the click falls between the
    // request and its answer.
    station.setReplyDelay(milliseconds(300));
    const uint16_t port = station.listenTcp();
    Tunables t = quickScan(Seconds(2.0));
    TestApp app(withPorts({}, t));
    QPointer<ConnectionDialog> d = tcpScanDialog(app, port);
    d->doScan();
    QPointer<ScanWindow> w = d->scanWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(station.waitForRequests(1, milliseconds(kWaitMs)));
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);

    // An answer outranks the cancel: the field is filled and the window shows the found text, as
    // in a scan nobody interrupted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->slaveIdEntry()->text() == "1"; }, kWaitMs));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->statusLabel()->text(),
              QString::fromUtf8("\u2705  Found NIVO slave at address 1!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWaitMs));
    EXPECT_EQ(probedUnits(station), std::vector<int>{1});
    d->close();
}

// The window manager closes the progress window mid-scan: that is "Cancel"; the worker finishes
// its probe, closes its client and its posts find nothing to change.
TEST(SlaveScan, WindowManagerCloseMidScanEndsQuietly) {
    test::PairHold hold;
    sim::Station station;  // unit 42, silent for 1
    const std::string pty = test::serveOverSerial(station, hold);
    TestPorts ports;
    ports.add(pty, QStringLiteral("Station"));
    TestApp app(withPorts(ports, quickScan(Seconds(0.3))));
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    d->doScan();
    QPointer<ScanWindow> w = d->scanWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(station.waitForRequests(1, milliseconds(kWaitMs)));
    // Closes the window itself without touching the Cancel button, the way a window manager would.
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWaitMs));
    // The port comes free once the worker has closed its client.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trialOpenPort(QString::fromStdString(pty)).opened(); },
                                kWaitMs));
    // One request was in flight at the close; a second is allowed for because the worker may have
    // moved on to the next address just before it.
    EXPECT_LE(station.requests().size(), 2u);
    ASSERT_TRUE(d);
    // The worker's late results must not reach the field, which keeps its 42.
    EXPECT_EQ(d->slaveIdEntry()->text(), QStringLiteral("42"));
    EXPECT_EQ(QApplication::activeModalWidget(), d.data());
    EXPECT_TRUE(app.popups().boxes.empty());
    d->close();
}

TEST(SlaveScan, ClosingTheConnectionDialogMidScanEndsTheScan) {
    test::PairHold hold;
    sim::Station station;
    const std::string pty = test::serveOverSerial(station, hold);
    TestPorts ports;
    ports.add(pty, QStringLiteral("Station"));
    TestApp app(withPorts(ports, quickScan(Seconds(0.3))));
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    d->doScan();
    QPointer<ScanWindow> w = d->scanWindow();
    ASSERT_TRUE(station.waitForRequests(1, milliseconds(kWaitMs)));
    // The dialog is closed, not the progress window: both have to go, and the worker has to let go
    // of the port, which the trial open below shows.
    d->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull() && d.isNull(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return trialOpenPort(QString::fromStdString(pty)).opened(); },
                                kWaitMs));
    EXPECT_LE(station.requests().size(), 2u);
    expectLinkUntouched(app);
}

TEST(SlaveScan, ChecksBeforeAnyWindowOpens) {
    test::PairHold hold;
    sim::Station station;
    const std::string pty = test::serveOverSerial(station, hold);
    TestPorts ports;
    ports.add(pty, QStringLiteral("Station"));
    TestApp app(withPorts(ports, quickScan()));
    QPointer<ConnectionDialog> d = openConnectionDialog(app.ctx());
    const QString cantOpen =
        QStringLiteral("Could not open connection for scanning.\nCheck your connection settings.");
    // Expects exactly one error box and no progress window, then clears the boxes so the next
    // check counts from zero. A failed ASSERT in here leaves the lambda but not the test, and the
    // box stays in the list for the checks after it.
    auto expectBox = [&](const QString& message) {
        ASSERT_EQ(app.popups().boxes.size(), 1u);
        EXPECT_EQ(app.popups().boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(app.popups().boxes[0].message, message);
        EXPECT_EQ(d->scanWindow(), nullptr);
        app.popups().boxes.clear();
    };

    // Matches no listed description, so the scan stops at the choice of port and asks for a valid
    // one.
    d->portBox()->setEditText(QStringLiteral("Not a port"));
    d->doScan();
    expectBox(QStringLiteral("Please select a valid COM port first."));

    // A port someone else holds can't be opened for scanning.
    modbus::SerialSettings s;
    s.port = pty;
    auto holder = modbus::makeSerialClient(s);
    // The holder keeps the port open over the next scan, so the port is listed and chosen properly
    // but the open itself fails.
    ASSERT_TRUE(holder->open());
    d->portBox()->setEditText(QStringLiteral("Station"));
    d->doScan();
    expectBox(cantOpen);
    holder->close();

    chooseType(d, kTypeTcp);
    d->ipEntry()->setText(QStringLiteral("127.0.0.1"));
    // A text that isn't a whole number ends the attempt without a box and without a window.
    for (const QString& quiet : {QString(), QStringLiteral("abc"), QStringLiteral("1e2")}) {
        d->serverPortEntry()->setText(quiet);
        d->doScan();
        EXPECT_TRUE(app.popups().boxes.empty()) << quiet.toStdString();
        EXPECT_EQ(d->scanWindow(), nullptr);
    }
    // Whole numbers outside 1 to 65535 do get a box, the same one as a connection that can't be
    // opened.
    for (const QString& bad :
         {QStringLiteral("0"), QStringLiteral("65536"), QStringLiteral("-1")}) {
        d->serverPortEntry()->setText(bad);
        d->doScan();
        expectBox(cantOpen);
    }
    // Listening and then stopping yields a port number that was just free and now has no listener,
    // so the connection is refused.
    const uint16_t closedPort = station.listenTcp();
    station.stopTcp();
    d->serverPortEntry()->setText(QString::number(closedPort));
    d->doScan();
    expectBox(cantOpen);
    // None of the attempts above got as far as sending a probe.
    EXPECT_TRUE(station.requests().empty());
    d->close();
}

// The main window goes while a probe waits on a silent address: the window, the dialog and the
// progress window go with it, the probe in flight ends with its time-out and no further probe
// follows; the worker's late posts find nothing to touch.
TEST(SlaveScan, MainWindowClosedWhileProbing) {
    constexpr Seconds kProbeTimeout{0.3};
    // Unit 255 is the last address, so the early probes go unanswered and the scan is still busy
    // when the window is closed.
    sim::Station station({.unit = 255});
    const uint16_t port = station.listenTcp();
    // Held by pointer so that the test can destroy the application in the middle of the scan.
    auto app = std::make_unique<TestApp>(withPorts({}, quickScan(kProbeTimeout)));
    QPointer<ConnectionDialog> d = tcpScanDialog(*app, port);
    d->doScan();
    ASSERT_TRUE(d->scanWindow());
    // Taken now because the window is gone after the reset. The shared pointer keeps the worker's
    // end signal alive beyond it.
    const std::shared_ptr<WorkerEnd> scanEnd = d->scanWindow()->workerEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.requests().size() >= 2; }, kWaitMs));
    // A probe may still go out between this count and the reset, which is why the check at the end
    // allows one more.
    const size_t probesBefore = station.requests().size();

    // Destroys everything at once: the dialog must be gone when this returns, with no event loop
    // run in between.
    app.reset();
    EXPECT_TRUE(d.isNull());
    // Once the worker has ended nothing more can be sent: what the station saw is final.
    ASSERT_TRUE(scanEnd->waitFor(std::chrono::milliseconds(kWaitMs))) << "the scan kept going";
    EXPECT_LE(station.requests().size(), probesBefore + 1) << "a probe followed the one in flight";
}

// The loop itself, without a window: a cancel before the start probes nothing.
TEST(ScanWorker, CancelledBeforeTheFirstProbe) {
    // This station would answer at unit 42, so a loop that ignored the flag would send requests
    // and show up in the checks below.
    sim::Station station;
    const uint16_t port = station.listenTcp();
    modbus::TcpSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.timeout = Seconds(0.05);
    auto client = modbus::makeTcpClient(s);
    ASSERT_TRUE(client->open());
    // Set before the call, so the loop has to look at the flag before its first probe and not just
    // between probes.
    std::atomic<bool> cancel{true};
    std::vector<int> seen;
    // The callback reports the address about to be probed. It must not run either, or a window
    // would show an address that was not checked.
    const scan::Outcome out = scan::runSlaveScan(*client, cancel, milliseconds(0), SteadyClock(),
                                                 [&](int a) { seen.push_back(a); });
    // Cancelled and found are separate results: a scan stopped here reports the first without the
    // second.
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.found);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(station.requests().empty());
}

}  // namespace
}  // namespace nivo::test
