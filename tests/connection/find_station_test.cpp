// Tools → Find Station on Serial Port… end to end, over ptys against the simulated station, which
// answers only when the client has set the pty to the station's baud rate (on Windows over the
// COM pair, where it answers at any): a find at another baud
// rate and slave ID than the defaults that "Use These Settings" turns into a connection, nothing
// there, Cancel and closing in the middle of a probe, and the port list with its left-out ports.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "connection/find_station_window.h"
#include "core/commands/worker_end.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "core/traffic/traffic_buffer.h"
#include "modbus/client.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/connection/connection_test_support.h"
#include "tests/support/serial_pair.h"
#include "ui/connection_events.h"

namespace nivo::test {
namespace {

using std::chrono::milliseconds;

constexpr int kQuickAllowanceMs = kLineAllowanceMs;  // the simulator answers a pty at once
constexpr int kLongAllowanceMs = 60000;
// The one speed of a station's that not every port can run at.
constexpr unsigned kOddBaud = 14400;
const QString kPortName = QStringLiteral("Station");

struct SearchSetup {
    PairHold hold;  // first, so that it goes last: after the station has let go of the line
    sim::Station station;
    std::string pty;
    TestPorts ports;

    explicit SearchSetup(sim::StationConfig cfg, std::optional<int> baud = std::nullopt)
        : station(std::move(cfg)), pty(serveOverSerial(station, hold, baud)) {
        ports.add(pty, kPortName);
    }
};

// The window as Tools → Find Station on Serial Port… opens it.
FindStationWindow* openFromToolsMenu(TestApp& app) {
    QAction* entry = nullptr;
    for (QAction* a : app.app().window().toolsMenu()->actions()) {
        if (a->text() == QString::fromUtf8("Find Station on Serial Port\u2026")) entry = a;
    }
    EXPECT_NE(entry, nullptr) << "a Tools entry";
    if (entry == nullptr) return nullptr;
    entry->trigger();
    auto* w = app.app().window().findChild<FindStationWindow*>();
    EXPECT_NE(w, nullptr);
    return w;
}

void startSearch(FindStationWindow* w, int allowanceMs) {
    w->allowanceMs()->setValue(allowanceMs);
    QTest::mouseClick(w->startButton(), Qt::LeftButton);
}

// A search under way in the window against a station that answers nothing.
struct SilentSearch {
    SearchSetup setup{{}};
    TestApp app{withPorts(setup.ports)};
    QPointer<FindStationWindow> w;

    explicit SilentSearch(int allowanceMs) {
        setup.station.setSilentFor(std::chrono::minutes(10));
        w = openFromToolsMenu(app);
        startSearch(w, allowanceMs);
    }
};

bool searchEnded(const FindStationWindow* w) {
    return !w->searching();
}

bool portIsFree(const std::string& pty) {
    return trialOpenPort(QString::fromStdString(pty)).opened();
}

TEST(FindStation, FindsAStationAtAnotherBaudRateAndSlaveIdAndUseTheseSettingsConnects) {
    constexpr int kStationBaud = 4800;
    // Over the COM pair the station answers the first setting tried.
    const QString found = QString::number(kSerialLineIsAPty ? kStationBaud : station::kDefaultBaud);
    SearchSetup s({.unit = 247}, kStationBaud);
    TestApp app(withPorts(s.ports));
    QPointer<FindStationWindow> w = openFromToolsMenu(app);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Find Station on Serial Port"));
    EXPECT_EQ(w->portBox()->currentText(), kPortName);
    EXPECT_FALSE(w->leftOutLabel()->isVisible());
    EXPECT_TRUE(w->quickButton()->isChecked());
    EXPECT_TRUE(w->quickButton()->text().startsWith(
        QStringLiteral("Quick: the likely slave IDs 42, 1 and 247 (at most ")))
        << w->quickButton()->text().toStdString();
    EXPECT_FALSE(w->useButton()->isEnabled());

    const size_t framesBefore = app.app().traffic()->size();
    startSearch(w, kQuickAllowanceMs);
    EXPECT_TRUE(w->cancelButton()->isEnabled());
    EXPECT_FALSE(w->startButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchEnded(w); }, kWaitMs));
    EXPECT_EQ(w->resultLabel()->text(),
              QStringLiteral("Found station 247 at %1 baud, 8-E-1").arg(found));
    EXPECT_EQ(w->progressBar()->value(), w->progressBar()->maximum());
    EXPECT_TRUE(w->useButton()->isEnabled());
    EXPECT_TRUE(w->startButton()->isEnabled());
    EXPECT_TRUE(portIsFree(s.pty)) << "the search let go of the port";

    // Every probe shows in the traffic monitor as the search's.
    const auto frames = app.app().traffic()->after(0);
    ASSERT_GT(frames.size(), framesBefore);
    for (const TrafficRecordPtr& f : frames)
        EXPECT_EQ(f->origin, "discover");

    // "Use These Settings" opens the connection dialog with the find filled in; the user
    // connects, and reads values.
    QString port, baud, frame, slaveId;
    onNextConnectionDialog([&](ConnectionDialog* d) {
        port = d->portBox()->currentText();
        baud = d->baudMenu()->currentText();
        frame = d->frameMenu()->currentText();
        slaveId = d->slaveIdEntry()->text();
        EXPECT_EQ(d->typeMenu()->currentText(), kTypeSerial);
        d->doSerial();
    });
    QTest::mouseClick(w->useButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.ctx().connection.connected(); }, kWaitMs));
    EXPECT_TRUE(w.isNull()) << "the search window closed";
    EXPECT_EQ(port, kPortName);
    EXPECT_EQ(baud, found);
    EXPECT_EQ(frame, QStringLiteral("8-E-1"));
    EXPECT_EQ(slaveId, QStringLiteral("247"));
    EXPECT_EQ(app.ctx().link->slaveId(), "247");
    EXPECT_TRUE(app.ctx().reader.readRegisters(ReadType::UpdateValues).ok);
    EXPECT_TRUE(app.popups().boxes.empty());
}

// Connected to one station, the find goes to the dialog as Reconnect does: the link is let go
// first.
TEST(FindStation, UseTheseSettingsWhileConnectedReconnects) {
    SearchSetup s({.unit = 1}, 38400);
    sim::Station other;
    const uint16_t port = other.listenTcp();
    TestApp app(withPorts(s.ports));
    ASSERT_TRUE(app.connectTcp(port));
    QPointer<FindStationWindow> w = openFromToolsMenu(app);
    startSearch(w, kQuickAllowanceMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchEnded(w); }, kWaitMs));
    ASSERT_TRUE(w->found());

    bool linkClosed = false;
    QString slaveId;
    onNextConnectionDialog([&](ConnectionDialog* d) {
        linkClosed = !app.ctx().link->isOpen() && !app.ctx().connection.connected();
        slaveId = d->slaveIdEntry()->text();
        d->close();
    });
    QTest::mouseClick(w->useButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slaveId.isEmpty(); }, kWaitMs));
    EXPECT_TRUE(linkClosed);
    EXPECT_EQ(slaveId, QStringLiteral("1"));
    EXPECT_EQ(app.app().window().actConnect()->isEnabled(), true);
}

TEST(FindStation, NothingThereSaysWhatWasTried) {
    SilentSearch search(kQuickAllowanceMs);
    const SearchSetup& s = search.setup;
    QPointer<FindStationWindow>& w = search.w;
    // Every probe waits out its allowance: 42 of them, several times longer on a loaded machine.
    constexpr int kWholeSearchMs = 120000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchEnded(w); }, kWholeSearchMs));
    // A port that cannot run at 14400 baud (a pty behind Wine) is searched at the other speeds.
    const bool everySpeed = portRunsAt(s.pty, kOddBaud);
    const QString tried = everySpeed
                              ? QStringLiteral(
                                    "Tried 42 probes: 1200, 2400, 4800, 9600, 14400, 19200 and "
                                    "38400 baud; 8-E-1 and 8-N-1; slave IDs 42, 1 and 247 at "
                                    "each.")
                              : QStringLiteral(
                                    "Tried 36 probes: 1200, 2400, 4800, 9600, 19200 and 38400 "
                                    "baud; 8-E-1 and 8-N-1; slave IDs 42, 1 and 247 at each.\n"
                                    "Not tried at 14400 baud, 8-E-1: cannot open %1: port cannot "
                                    "run at 14400 baud.\n"
                                    "Not tried at 14400 baud, 8-N-1: cannot open %1: port cannot "
                                    "run at 14400 baud.");
    EXPECT_EQ(w->resultLabel()->text(),
              (QStringLiteral("No station answered on %1.\n") + tried +
               QStringLiteral("\nA thorough search tries every slave ID at every setting."))
                  .arg(QString::fromStdString(s.pty)));
    EXPECT_FALSE(w->useButton()->isEnabled());
    EXPECT_EQ(s.station.requests().size(), everySpeed ? 42U : 36U);
    w->close();
}

// Cancel ends the search in the middle of a probe that would wait a minute for its answer.
TEST(FindStation, CancelDuringAProbeEndsTheSearchAtOnce) {
    SilentSearch search(kLongAllowanceMs);
    const SearchSetup& s = search.setup;
    QPointer<FindStationWindow>& w = search.w;
    ASSERT_TRUE(s.station.waitForRequests(1, milliseconds(kWaitMs)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->probeLabel()->text().startsWith(QStringLiteral("Trying")); }, kWaitMs));
    EXPECT_EQ(w->probeLabel()->text(),
              QStringLiteral("Trying 19200 baud, 8-E-1, slave ID 42 (1 of 42)"));
    EXPECT_TRUE(w->timeLeftLabel()->text().startsWith(QStringLiteral("At most 42 min")))
        << w->timeLeftLabel()->text().toStdString();

    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchEnded(w); }, kWaitMs));
    EXPECT_EQ(
        w->resultLabel()->text(),
        QStringLiteral("Cancelled after 1 of 42 probes on %1.").arg(QString::fromStdString(s.pty)));
    EXPECT_TRUE(w->startButton()->isEnabled()) << "ready for another search";
    EXPECT_TRUE(portIsFree(s.pty));
    EXPECT_EQ(s.station.requests().size(), 1U);
    w->close();
}

// Closing the window in the middle of a probe cancels the search; the worker lets go of the port.
TEST(FindStation, ClosingTheWindowMidSearchFreesThePort) {
    SilentSearch search(kLongAllowanceMs);
    const SearchSetup& s = search.setup;
    QPointer<FindStationWindow>& w = search.w;
    ASSERT_TRUE(s.station.waitForRequests(1, milliseconds(kWaitMs)));
    const std::shared_ptr<WorkerEnd> end = w->workerEnd();
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWaitMs));
    EXPECT_TRUE(end->waitFor(milliseconds(kWaitMs)));
    EXPECT_TRUE(portIsFree(s.pty));
}

// The same list as the connection dialog's: a port another program holds is left out, with the
// reason; Refresh offers it once it is free again.
TEST(FindStation, PortsLeftOutSayWhyAndRefreshOffersThemAgain) {
    SearchSetup s({});
    modbus::SerialSettings held;
    held.port = s.pty;
    auto holder = modbus::makeSerialClient(held);
    ASSERT_TRUE(holder->open());
    TestApp app(withPorts(s.ports));
    QPointer<FindStationWindow> w = openFromToolsMenu(app);
    EXPECT_EQ(w->portBox()->count(), 0);
    EXPECT_EQ(
        w->leftOutLabel()->text(),
        QStringLiteral("No serial port can be opened.\nLeft out %1: in use by another program")
            .arg(QString::fromStdString(s.pty)));
    EXPECT_FALSE(w->startButton()->isEnabled());

    holder->close();
    w->refreshPorts();
    EXPECT_EQ(w->portBox()->currentText(), kPortName);
    EXPECT_TRUE(w->leftOutLabel()->text().isEmpty());
    EXPECT_TRUE(w->startButton()->isEnabled());
    w->close();
}

// The simulator program on a pseudo-terminal the system's port list does not show, as README
// suggests trying the search: its path typed into the port box is searched, after the same trial
// open a listed port gets; a path that cannot be opened says why and searches nothing.
TEST(FindStation, ATypedDevicePathIsSearchedAfterTheSameTrialOpen) {
    if (!kSerialLineIsAPty) {
        GTEST_SKIP() << "the simulator program on a pty of its own, by a by-id link: Linux's";
    }
    QProcess sim;
    sim.start(QStringLiteral(NIVO_STATION_SIM_PROGRAM),
              {QStringLiteral("--pty"), QStringLiteral("--baud"), QStringLiteral("9600"),
               QStringLiteral("--frame"), QStringLiteral("8-N-1"), QStringLiteral("--unit"),
               QStringLiteral("7")});
    ASSERT_TRUE(sim.waitForStarted(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine(); }, kWaitMs));
    const QString line = QString::fromUtf8(sim.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QStringLiteral("rtu /dev/pts/"))) << line.toStdString();
    const QString pty = line.mid(4);

    TestApp app;  // no serial port listed at all
    QPointer<FindStationWindow> w = openFromToolsMenu(app);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->portBox()->count(), 0);
    EXPECT_FALSE(w->startButton()->isEnabled()) << "nothing named yet";

    // One the trial open refuses: the reason, and no search.
    modbus::SerialSettings held;
    held.port = pty.toStdString();
    auto holder = modbus::makeSerialClient(held);
    ASSERT_TRUE(holder->open());
    w->portBox()->setEditText(pty);
    EXPECT_TRUE(w->startButton()->isEnabled());
    startSearch(w, kQuickAllowanceMs);
    EXPECT_FALSE(w->searching());
    ASSERT_EQ(app.popups().boxes.size(), 1U);
    EXPECT_EQ(app.popups().boxes[0].message,
              QStringLiteral("Cannot use %1: in use by another program").arg(pty));
    holder->close();

    // Slave ID 7 is none of the likely ones: tried first, as the technician who knows it would.
    // By a name as long as the system's by-id links to an adapter, which wraps the note below
    // over several lines.
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    const QString link =
        byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    ASSERT_TRUE(QFile::link(pty, link));
    w->portBox()->setEditText(QStringLiteral("  ") + link + QStringLiteral(" "));
    w->firstBaudMenu()->setCurrentText(QStringLiteral("9600"));
    w->firstFrameMenu()->setCurrentText(QStringLiteral("8-N-1"));
    w->firstSlaveId()->setValue(7);
    startSearch(w, kQuickAllowanceMs);
    ASSERT_TRUE(w->searching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchEnded(w); }, kWaitMs));
    EXPECT_EQ(w->resultLabel()->text(), QStringLiteral("Found station 7 at 9600 baud, 8-N-1"));
    EXPECT_TRUE(w->probeLabel()->text().startsWith(QStringLiteral("1 probe in ")))  // tried first
        << w->probeLabel()->text().toStdString();
    EXPECT_EQ(app.popups().boxes.size(), 1U);
    // The connection dialog cannot take a port it does not list: the window says how to go on.
    EXPECT_FALSE(w->useButton()->isEnabled());
    EXPECT_TRUE(w->noteLabel()->isVisible());
    EXPECT_TRUE(w->noteLabel()->text().endsWith(
        QStringLiteral("nivo-cli --serial %1 --baud 9600 --frame 8-N-1 --unit 7 read").arg(link)))
        << w->noteLabel()->text().toStdString();
    // Every line of it shows, the command's last word too, once the window has laid it out.
    QLabel* note = w->noteLabel();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return note->height() >= note->heightForWidth(note->width()); }, kWaitMs))
        << note->height() << " px for " << note->heightForWidth(note->width());
    w->close();
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(kWaitMs));
}

}  // namespace
}  // namespace nivo::test
