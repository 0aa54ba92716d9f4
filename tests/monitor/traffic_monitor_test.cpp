// The Traffic Monitor in the whole program against the simulated station: opened from the Tools
// menu, it shows the session's frames decoded, takes a worker's frames in batches and in order,
// pauses, filters, copies, saves, pairs a request with its reply, and closes cleanly while
// traffic goes on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/recording.h"
#include "commands/command_dialog.h"
#include "commands/command_writer.h"
#include "connection/connection_dialog_window.h"
#include "connection/scan_window.h"
#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "core/link/scan_worker.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_summary.h"
#include "modbus/frame_codec.h"
#include "monitor/traffic_model.h"
#include "monitor/traffic_monitor_window.h"
#include "sim/station.h"
#include "station/register_map.h"
#include "tests/connection/connection_test_support.h"
#include "tests/support/app_fixture.h"
#include "tests/support/full_disk.h"
#include "tests/support/modbus_logged_frame.h"
#include "tests/support/serial_pair.h"
#include "tests/support/utc_zone.h"
#include "ui/save_folder.h"

namespace nivo::test {
namespace {

// Runs the program against a simulated station and checks what the traffic monitor shows. Frames
// come from the program's own link or from extra clients made by tcpClient, and both land in one
// traffic buffer that outlasts the monitor window. The window moves records from that buffer into
// its table while the event loop turns, or at once when a test calls pullBatch; model() holds the
// whole table and shown() the rows left by the filter. Tests that send from the main thread
// therefore pull before they count rows, and tests with a worker thread wait in qWaitFor and join
// the worker before it goes out of scope.
constexpr double kLinkTimeoutS = 0.3;
// Stations made here without a unit answer to this id; the scan tests give their stations a unit
// of their own (2 and 200).
constexpr int kSlave = 42;

// Reads the display text from the whole table, so the row number does not shift when the
// errors-only filter is on.
QString cell(TrafficMonitorWindow& w, int row, int column) {
    return w.model().index(row, column).data().toString();
}

// Every row of the monitor as "origin | direction | unit | function | summary | outcome".
QStringList rowTexts(TrafficMonitorWindow& w) {
    // Time and Bytes are left out on purpose: the time differs from run to run, and the bytes are
    // compared separately with what the station received.
    QStringList out;
    for (int r = 0; r < w.model().rowCount(); ++r) {
        QStringList cells;
        for (int c : {TrafficModel::Origin, TrafficModel::Direction, TrafficModel::Unit,
                      TrafficModel::Function, TrafficModel::Summary, TrafficModel::Outcome}) {
            cells << cell(w, r, c);
        }
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

// A client of its own, made the way the program makes them: it reports to the program's capture.
std::shared_ptr<modbus::ModbusClient> tcpClient(uint16_t port, double timeoutS = kLinkTimeoutS) {
    modbus::TcpSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.timeout = Seconds(timeoutS);
    // someTraffic sends another request on the same client right after one that timed out, so the
    // connection has to survive the failure.
    s.keepOpenAfterFailure = true;
    std::shared_ptr<modbus::ModbusClient> c = modbus::makeTcpClient(s);
    // A client that cannot connect comes back as null, which the callers assert on before they
    // send anything.
    return c->open() ? c : nullptr;
}

// The title must match exactly; a mnemonic ampersand in it would make the search miss and return
// null.
QMenu* menuNamed(MainWindow& w, const QString& title) {
    for (QAction* a : w.menuBar()->actions()) {
        if (a->text() == title) return a->menu();
    }
    return nullptr;
}

TEST(TrafficMonitorTest, ToolsMenuOpensOneMonitorWithCtrlTAndFileStaysAsItWas) {
    TestApp t;
    MainWindow& w = t.app().window();
    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "Tools"}));
    QStringList file;
    for (QAction* a : menuNamed(w, "File")->actions())
        file << a->text();
    // The empty string is the separator above Exit, which is an action without text.
    EXPECT_EQ(file, (QStringList{"Connect", "Reconnect", "Disconnect", "", "Exit"}));

    QAction* open = nullptr;
    for (QAction* a : menuNamed(w, "Tools")->actions()) {
        if (a->text() == "Traffic Monitor") open = a;
    }
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    // The window is made on demand: until the action is triggered there is none.
    EXPECT_EQ(t.app().trafficMonitor(), nullptr);
    open->trigger();
    // Held in a QPointer because the window is deleted after it is closed; the pointer then turns
    // null, which is what the wait below looks for.
    QPointer<TrafficMonitorWindow> first = t.app().trafficMonitor();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->windowTitle(), "Traffic Monitor");
    open->trigger();
    EXPECT_EQ(t.app().trafficMonitor(), first.data()) << "one instance, raised";
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    open->trigger();
    EXPECT_NE(t.app().trafficMonitor(), nullptr) << "a closed monitor opens again";
}

// A session before the monitor was opened: reads, a command that was retried, a scan. The
// monitor opened afterwards shows all of it, decoded, with the bytes the station saw.
TEST(TrafficMonitorTest, OpenedAfterASessionShowsReadsACommandAndAScan) {
    // The Time column is compared with UTC further down, so the zone is fixed before the program
    // starts.
    const UtcZone utc;
    sim::Station station;
    sim::Station scanned({.unit = 2});
    // The measured registers pinned, so every answer is known to the word.
    for (uint16_t reg = 0; reg < station::kMeasBlockCount; ++reg)
        station.setReg(reg, static_cast<uint16_t>(100 + reg));
    // This value reappears in the last expected row, as the answer that ends the scan.
    scanned.setReg(0, 812);
    Tunables tunables;
    // With no retries in the link, a write that times out gives one sent row, and the second sent
    // row can come from the command writer alone.
    tunables.tcpRetries = 0;
    tunables.commandRetrySpacing = Seconds(0.05);
    tunables.scanTcpTimeout = Seconds(0.2);
    tunables.scanPause = std::chrono::milliseconds(1);
    tunables.scanFoundClose = std::chrono::milliseconds(10);
    TestApp t(withPorts({}, tunables));
    const uint16_t port = station.listenTcp();
    ASSERT_TRUE(t.connectTcp(port, std::to_string(kSlave), kLinkTimeoutS));

    // The order of these steps is the order of the rows expected below: measurement read, firmware
    // read, command, scan.
    ASSERT_TRUE(t.ctx().reader.readRegisters(ReadType::UpdateValues).ok);
    ASSERT_TRUE(t.ctx().reader.readRegisters(ReadType::GetFwVersion).ok);
    // The fault swallows one request: the first write goes unanswered and the retry, 0.05 s after,
    // is acknowledged.
    station.injectFault(sim::Fault::Silent);
    QPointer<CommandDialog> cmd = writeRegisterWithRetry(
        t.ctx(), station::command(station::CommandId::NightSleepOn), t.ctx().tunables.commandWindow,
        t.ctx().tunables.commandRetrySpacing);
    // The dialog may already have closed and deleted itself, so a null pointer counts as finished
    // too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !cmd || cmd->phase() == CommandDialog::Phase::Result; }, kWaitMs));
    // Copied once the command is over: two reads and two sends of the write, four requests in all.
    const auto stationSaw = station.requests();
    if (cmd) cmd->close();

    QPointer<ConnectionDialog> d = openConnectionDialog(t.ctx());
    // The scan goes to the second station, which answers as unit 2, so unit 1 is probed first and
    // times out.
    fillTcp(d, scanned.listenTcp(), QStringLiteral("0.2"));
    QTest::mouseClick(d->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->slaveIdEntry()->text() == "2"; }, kWaitMs));
    // The scan window goes away by itself after a find; waiting for that ensures the scan is over
    // before the dialog is closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->scanWindow() == nullptr; }, kWaitMs));
    d->close();

    // Opened after all the traffic and without a pullBatch, so the rows below must come from what
    // the buffer already held.
    TrafficMonitorWindow& w = t.app().openTrafficMonitor();
    const QString write = QString::fromUtf8("Write Night Sleep ON: 1 \u2192 48");
    // Ten rows: two for each answered read, three for the write (time-out, retry, acknowledgement)
    // and three for the scan. Register n was set to 100 + n, so registers 0 to 10 read 100 to 110.
    const QStringList expected = {
        QString::fromUtf8("read | sent | 42 | 03 | Read measurement block 0\u201310 | answer"),
        QString::fromUtf8("read | received | 42 | 03 | Measurement block 0\u201310: 100 101 102 "
                          "103 104 105 106 107 108 109 110 | answer"),
        "read | sent | 42 | 03 | Read firmware version (51) | answer",
        "read | received | 42 | 03 | Firmware version 40 | answer",
        "Night Sleep ON | sent | 42 | 10 | " + write + " | time-out after 0.3 s",
        "Night Sleep ON | sent | 42 | 10 | " + write + " | answer",
        QString::fromUtf8("Night Sleep ON | received | 42 | 10 | Write acknowledged \u2192 48 | "
                          "answer"),
        "scan | sent | 1 | 03 | Read register 0 | time-out after 0.2 s",
        "scan | sent | 2 | 03 | Read register 0 | answer",
        "scan | received | 2 | 03 | Register 0: 812 | answer",
    };
    // Joined into one string so that a mismatch prints the whole table, and asserted because the
    // checks below rely on these row numbers.
    ASSERT_EQ(rowTexts(w).join('\n').toStdString(), expected.join('\n').toStdString());
    // Row 4 is the write that timed out and row 5 its answered retry: a failure marks the one try,
    // not the whole command.
    EXPECT_TRUE(w.model().index(4, 0).data(TrafficModel::kFailedRole).toBool());
    EXPECT_FALSE(w.model().index(5, 0).data(TrafficModel::kFailedRole).toBool());
    // The sent hex is what the station received, MBAP header included.
    ASSERT_EQ(stationSaw.size(), 4U);
    // The sent rows that went to the first station, in the order it received them; rows 7 and 8
    // are also sent, but to the scanned station.
    const int sentRows[] = {0, 2, 4, 5};
    for (size_t i = 0; i < stationSaw.size(); ++i) {
        // The flag is false for a frame sent over TCP; the serial test passes true to get the
        // frame with its CRC.
        const auto frame = loggedFrame(stationSaw[i], false);
        EXPECT_EQ(cell(w, sentRows[i], TrafficModel::Bytes),
                  QString::fromStdString(hexText(frame)));
    }
    // Where each frame went, and which try of its request, are at hand in the row's tool tip (the
    // command writer's retry is a request of its own: the link makes one send per request here).
    EXPECT_EQ(w.model().index(5, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("TCP 127.0.0.1:%1, try 1").arg(port));
    // Times are hh:mm:ss.mmm of the frame's own time.
    for (int row : {0, 9}) {
        // The record holds microseconds and the column shows milliseconds, so the last three
        // digits are cut off, not rounded.
        const int64_t ms = w.model().record(row).wallUs / 1000;
        EXPECT_EQ(cell(w, row, TrafficModel::Time),
                  QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString("HH:mm:ss.zzz"));
    }
}

TEST(TrafficMonitorTest, OverASerialLineTheHexCarriesTheCrcAndACrcErrorStandsOut) {
    // Declared ahead of the station and the program, so it is destroyed after both of them.
    test::PairHold hold;
    sim::Station station;
    const std::string pty = test::serveOverSerial(station, hold);
    ASSERT_FALSE(pty.empty());
    TestApp t;
    ASSERT_TRUE(t.connectSerial(pty));
    TrafficMonitorWindow& w = t.app().openTrafficMonitor();
    ASSERT_TRUE(t.ctx().reader.readRegisters(ReadType::GetFwVersion).ok);
    // The reply still arrives, with a CRC that does not match: the read fails, yet a received row
    // is logged.
    station.injectFault(sim::Fault::BadCrc);
    EXPECT_FALSE(t.ctx().reader.readRegisters(ReadType::GetFwVersion).ok);
    // Moves the waiting records into the table now, with no need to run the event loop.
    w.pullBatch();
    // Two reads of one request and one reply each; the failed read is not sent again.
    ASSERT_EQ(w.model().rowCount(), 4);
    EXPECT_EQ(cell(w, 0, TrafficModel::Bytes),
              QString::fromStdString(hexText(loggedFrame(station.requests().at(0), true))));
    EXPECT_EQ(cell(w, 3, TrafficModel::Outcome), "CRC mismatch");
    EXPECT_EQ(cell(w, 3, TrafficModel::Summary), "Firmware version 40")
        << "the broken frame is shown as it arrived";
    EXPECT_TRUE(w.model().index(3, 0).data(TrafficModel::kFailedRole).toBool());
    // A failed row has a background colour of its own, while the good reply in row 1 leaves the
    // choice to the view.
    EXPECT_TRUE(w.model().index(3, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(w.model().index(1, 0).data(Qt::BackgroundRole).isValid());
}

TEST(TrafficMonitorTest, AThousandFramesFromAWorkerArriveInOrderInBatches) {
    constexpr int kRequests = 500;
    sim::Station station;
    TestApp t;
    TrafficMonitorWindow& w = t.app().openTrafficMonitor();
    // Attached before the first request, so no insertion goes uncounted.
    QSignalSpy inserts(&w.model(), &QAbstractItemModel::rowsInserted);
    auto client = tcpClient(station.listenTcp());
    ASSERT_TRUE(client);
    // Requests run off the GUI thread while the main thread keeps turning the event loop. Their
    // results are dropped, since the row count shows whether the frames arrived.
    std::thread worker([&] {
        for (int i = 0; i < kRequests; ++i)
            (void)client->request(modbus::readHoldingRegisters(0, 1), kSlave);
    });
    // The result is kept and asserted after the join: an assertion that returned while the thread
    // was still joinable would end the whole test program.
    const bool all =
        QTest::qWaitFor([&] { return w.model().rowCount() == 2 * kRequests; }, kWaitMs);
    worker.join();
    ASSERT_TRUE(all) << w.model().rowCount();
    // Sequence numbers start at 1 in a fresh buffer, so starting from 0 also checks the first
    // record and shows up any gap or swap.
    uint64_t lastSeq = 0;
    for (int r = 0; r < w.model().rowCount(); ++r) {
        const TrafficRecord& rec = w.model().record(r);
        ASSERT_EQ(rec.seq, lastSeq + 1);
        lastSeq = rec.seq;
        // The worker waits for each reply before it sends again, so even rows are requests and odd
        // rows their replies.
        ASSERT_EQ(rec.kind, r % 2 == 0 ? TrafficKind::Sent : TrafficKind::Received);
        if (r % 2 == 1) {
            // Request and reply share one exchange number, which ties the two together.
            ASSERT_EQ(rec.exchange, w.model().record(r - 1).exchange);
        }
    }
    EXPECT_LT(inserts.count(), 2 * kRequests) << "rows come in batches, not one by one";
}

// Gives each test a station, a running program, a connected client and an open monitor. Requests
// go through client_ and not the program's own link, yet reach the same buffer, so a test decides
// exactly which frames exist. After someTraffic, pullBatch brings the new records into the table.
class MonitorControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = tcpClient(station_.listenTcp());
        ASSERT_TRUE(client_);
        monitor_ = &t_.app().openTrafficMonitor();
    }

    // Two answered reads and one that times out: 5 records, 1 of them failed.
    void someTraffic() {
        // An answered read adds two records and the silent one adds a single sent record: 2 + 1 +
        // 2 = 5. The failed record is the third, row 2 of an empty table.
        ASSERT_TRUE(client_->request(modbus::readHoldingRegisters(0, 11), kSlave).answered());
        // Set just before the request it is meant for: the next request uses it up, and the read
        // of register 51 is answered again.
        station_.injectFault(sim::Fault::Silent);
        ASSERT_TRUE(client_->request(modbus::readHoldingRegisters(0, 11), kSlave).raised());
        ASSERT_TRUE(client_->request(modbus::readHoldingRegisters(51, 1), kSlave).answered());
    }

    // Finds the button by its object name, not its label; a name that matches none gives null.
    QPushButton* button(const char* name) {
        return monitor_->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Members are destroyed in reverse order, so the station outlives both the program and the
    // client that talk to it.
    sim::Station station_;
    TestApp t_;
    std::shared_ptr<modbus::ModbusClient> client_;
    // Not owned here: the program deletes the window after it closes, so the pointer must not be
    // used past that.
    TrafficMonitorWindow* monitor_ = nullptr;
};

TEST_F(MonitorControlsTest, PauseKeepsCapturingButFreezesTheTable) {
    someTraffic();
    monitor_->pullBatch();
    ASSERT_EQ(monitor_->model().rowCount(), 5);
    QTest::mouseClick(button("pause"), Qt::LeftButton);
    someTraffic();
    monitor_->pullBatch();
    EXPECT_EQ(monitor_->model().rowCount(), 5);
    // The second five records reached the buffer even though pullBatch left the paused table at
    // five rows.
    EXPECT_EQ(t_.app().traffic()->size(), 10U);
    // Resuming catches up at once: the ten rows are there without another pullBatch.
    QTest::mouseClick(button("pause"), Qt::LeftButton);
    EXPECT_EQ(monitor_->model().rowCount(), 10);
}

TEST_F(MonitorControlsTest, ErrorsOnlyShowsTheFailedRowsAndClearEmptiesEverything) {
    someTraffic();
    monitor_->pullBatch();
    monitor_->setErrorsOnly(true);
    // Of the five records only the timed-out request is marked as failed, so one row passes the
    // filter.
    ASSERT_EQ(monitor_->shown().rowCount(), 1);
    EXPECT_EQ(monitor_->shown().index(0, TrafficModel::Outcome).data().toString(),
              "time-out after 0.3 s");
    monitor_->setErrorsOnly(false);
    EXPECT_EQ(monitor_->shown().rowCount(), 5);
    // Clear empties the table and the buffer behind it; were the buffer kept, the next pull could
    // bring the old rows back.
    QTest::mouseClick(button("clear"), Qt::LeftButton);
    EXPECT_EQ(monitor_->model().rowCount(), 0);
    EXPECT_EQ(t_.app().traffic()->size(), 0U);
    someTraffic();
    monitor_->pullBatch();
    EXPECT_EQ(monitor_->model().rowCount(), 5) << "only what came after the clear";
}

// A frame the test knows to the byte and the microsecond, put into the program's buffer as the
// capture would: its saved line is known to the letter (in UTC).
TrafficRecord knownFrame() {
    TrafficRecord r;
    r.kind = TrafficKind::Sent;
    r.transport = modbus::Transport::Rtu;
    r.unit = kSlave;
    r.function = modbus::kFnWriteMultipleRegisters;
    r.start = station::kRegNightSleep;
    r.count = 1;
    r.origin = "Night Sleep ON";
    r.peer = "/dev/ttyUSB0";
    // Agrees with the fields above: 2A is unit 42, 10 the function, 00 30 register 48, 00 01 the
    // count, 02 the number of data bytes, 00 01 the value 1, and the last two bytes are the place
    // of the CRC in an RTU frame.
    r.bytes = {0x2A, 0x10, 0x00, 0x30, 0x00, 0x01, 0x02, 0x00, 0x01, 0x88, 0x91};
    r.outcome = "answer";
    // Microseconds since 1970: 1,700,000,000 s is 22:13:20 UTC on the day in kKnownLine, and the
    // remaining 123456 shows as .123.
    r.wallUs = 1'700'000'000'123'456;
    return r;
}
const char* const kKnownLine =
    "2023-11-14 22:13:20.123 | Night Sleep ON | sent | 42 | 10 | "
    "Write Night Sleep ON: 1 \u2192 48 | 2A 10 00 30 00 01 02 00 01 88 91 | answer";

// A row as a saved line: the date of its frame, then the table's cells ("-" for a request
// nobody named, whose origin cell is blank).
std::string savedLineOf(TrafficMonitorWindow& w, int row) {
    // Builds the expected line from the record and the table's cells, for frames whose time is not
    // known beforehand. The date is taken in UTC, so the caller must hold a UtcZone for it to fit
    // the Time cell.
    const TrafficRecord& rec = w.model().record(row);
    const QString date =
        QDateTime::fromMSecsSinceEpoch(rec.wallUs / 1000, QTimeZone::utc()).toString("yyyy-MM-dd");
    const QString origin = cell(w, row, TrafficModel::Origin);
    QStringList cells{date + " " + cell(w, row, TrafficModel::Time),
                      origin.isEmpty() ? QStringLiteral("-") : origin};
    for (int c : {TrafficModel::Direction, TrafficModel::Unit, TrafficModel::Function,
                  TrafficModel::Summary, TrafficModel::Bytes, TrafficModel::Outcome}) {
        cells << cell(w, row, c);
    }
    return cells.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(MonitorControlsTest, CopyAndSaveWriteOneLineAFrameWithFullTimes) {
    const UtcZone utc;
    someTraffic();
    // Goes into the buffer behind the five real records, so after the pull it is row 5.
    t_.app().traffic()->append(std::vector<TrafficRecord>{knownFrame()});
    monitor_->pullBatch();
    ASSERT_EQ(monitor_->model().rowCount(), 6);
    monitor_->view().selectRow(0);
    // Adds row 5 to the selection; a second selectRow would have replaced row 0.
    monitor_->view().selectionModel()->select(
        monitor_->shown().index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(button("copy"), Qt::LeftButton);
    // Empty parts are skipped so that a line break at the end does not count as a third line.
    const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[0].toStdString(), savedLineOf(*monitor_, 0));
    EXPECT_EQ(copied[1].toStdString(), kKnownLine);

    QTemporaryDir dir;
    const QString path = dir.filePath("traffic.txt");
    // Answers in place of the file dialog, so the click on Save writes to this path without
    // waiting for a user.
    monitor_->setSaveOffer(
        {[&](QWidget*, const QString&, const QString&, const QString&) { return path; }});
    QTest::mouseClick(button("save"), Qt::LeftButton);
    // A failed save raises a warning box, so an empty list means the write went through.
    EXPECT_TRUE(t_.popups().boxes.empty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    // Save writes the whole table, not the two selected rows: five real frames, then the known
    // one.
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(lines[r].toStdString(), savedLineOf(*monitor_, r));
    EXPECT_EQ(lines[5].toStdString(), kKnownLine);
}

TEST_F(MonitorControlsTest, SavingWhereNothingCanBeWrittenWarnsAndKeepsTheBuffer) {
    someTraffic();
    monitor_->pullBatch();
    QTemporaryDir dir;
    // None of these folders exist inside the fresh temporary folder, so the file cannot be created
    // there.
    const QString path = dir.filePath("no/such/folder/traffic.txt");
    monitor_->setSaveOffer(
        {[&](QWidget*, const QString&, const QString&, const QString&) { return path; }});
    QTest::mouseClick(button("save"), Qt::LeftButton);
    ASSERT_EQ(t_.popups().boxes.size(), 1U);
    EXPECT_EQ(t_.popups().boxes[0].kind, "warning");
    EXPECT_TRUE(t_.popups().boxes[0].message.startsWith("Cannot write " + path + ": "));
    // Some reason must follow the colon; its wording is left open because it depends on the
    // system.
    EXPECT_GT(t_.popups().boxes[0].message.size(), ("Cannot write " + path + ": ").size());
    EXPECT_EQ(t_.app().traffic()->size(), 5U);
    EXPECT_EQ(monitor_->model().rowCount(), 5);
}

// A few lines fit in a write buffer, so a full disk shows only when they are flushed: the save
// says why it failed, the file saved before stays as it was and nothing half-written is left.
TEST_F(MonitorControlsTest, SavingToAFullDiskWarnsAndKeepsTheFileSavedBefore) {
    if (!test::FullDisk::kPossible) GTEST_SKIP() << "no disk a test may fill on this system";
    test::FullDisk disk;
    ASSERT_TRUE(disk.ready());
    // Written while there is still room: this is the earlier file that a failed save must leave
    // alone.
    disk.put("traffic.txt", "saved before\n");
    someTraffic();
    monitor_->pullBatch();
    const QString path = QString::fromStdString(disk.path("traffic.txt"));
    monitor_->setSaveOffer(
        {[&](QWidget*, const QString&, const QString&, const QString&) { return path; }});
    // Filled last, after the program, the traffic and the path are ready, so that the save is the
    // step that meets the full disk.
    disk.fill();
    ASSERT_TRUE(disk.full()) << disk.how();
    QTest::mouseClick(button("save"), Qt::LeftButton);
    // Room is made before the checks, so the second save below can succeed.
    disk.makeRoom();
    ASSERT_EQ(t_.popups().boxes.size(), 1U) << "a failed save said nothing (" << disk.how() << ")";
    EXPECT_EQ(t_.popups().boxes[0].kind, "warning");
    EXPECT_TRUE(t_.popups().boxes[0].message.startsWith("Cannot write " + path + ": "))
        << t_.popups().boxes[0].message.toStdString();
    EXPECT_EQ(disk.contents("traffic.txt"), "saved before\n");
    // A temporary file left behind by the failed save would show up here as a second name.
    EXPECT_EQ(disk.names().size(), 1U) << "nothing half-written is left";
    EXPECT_EQ(monitor_->model().rowCount(), 5);

    QTest::mouseClick(button("save"), Qt::LeftButton);  // room again: the same save goes through
    EXPECT_EQ(t_.popups().boxes.size(), 1U);
    // One line break per record, five in all, so the new text has replaced the single old line.
    EXPECT_EQ(QString::fromStdString(disk.contents("traffic.txt")).count('\n'), 5);
}

TEST_F(MonitorControlsTest, SelectingARequestShowsItsReplyAndTheRoundTrip) {
    someTraffic();
    monitor_->pullBatch();
    // Either side of the exchange can be selected: the request in row 0 and the reply in row 1
    // must give the same text.
    for (int row : {0, 1}) {
        monitor_->view().selectRow(row);
        const QString text = monitor_->pairText();
        const TrafficRecord& sent = monitor_->model().record(0);
        const TrafficRecord& reply = monitor_->model().record(1);
        EXPECT_TRUE(text.contains(QString::fromStdString(hexText(sent.bytes))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(hexText(reply.bytes))));
        // Taken from the monotonic clock, which a change of the wall clock does not disturb.
        // Nanoseconds over 1e6 give milliseconds: 1,500,000 ns shows as 1.500 ms.
        const double ms = static_cast<double>(reply.monoNs - sent.monoNs) / 1e6;
        EXPECT_GT(ms, 0.0);
        EXPECT_TRUE(text.contains(QStringLiteral("Round trip: %1 ms").arg(ms, 0, 'f', 3)));
    }
    // A try that got no reply has no pair: its own line is shown.
    monitor_->view().selectRow(2);
    EXPECT_FALSE(monitor_->pairText().contains("Round trip"));
    EXPECT_TRUE(monitor_->pairText().contains("time-out"));
}

// Errors only, with an answered row selected: the row goes, its frames below the table go with
// it, and the empty view says since when nothing failed; off again, the note goes.
TEST_F(MonitorControlsTest, ErrorsOnlyDropsAHiddenSelectionsFramesAndSaysSinceWhenNoneFailed) {
    // Answered traffic alone, so that errors-only leaves nothing to show.
    ASSERT_TRUE(client_->request(modbus::readHoldingRegisters(0, 11), kSlave).answered());
    monitor_->pullBatch();
    ASSERT_EQ(monitor_->model().rowCount(), 2);
    auto* pair = monitor_->findChild<QLabel*>(QStringLiteral("pair"));
    auto* note = monitor_->findChild<QLabel*>(QStringLiteral("emptyNote"));
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(note, nullptr);
    monitor_->view().selectRow(0);
    ASSERT_FALSE(pair->text().isEmpty());
    EXPECT_TRUE(note->isHidden());

    monitor_->setErrorsOnly(true);
    EXPECT_EQ(monitor_->shown().rowCount(), 0);
    EXPECT_EQ(pair->text(), QString());
    EXPECT_FALSE(note->isHidden());
    // The note counts from the oldest row in the table, and in local time, so no UTC zone is given
    // here.
    const QString since = QDateTime::fromMSecsSinceEpoch(monitor_->model().record(0).wallUs / 1000)
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(note->text(), QStringLiteral("No errors since %1.").arg(since));
    monitor_->setErrorsOnly(false);
    EXPECT_TRUE(note->isHidden());
}

// While reads keep coming, a selected row stays in view; with none selected the newest rows
// show. Escape and Ctrl+W close the window.
TEST_F(MonitorControlsTest, ASelectedRowStaysInViewWhileReadsComeAndEscapeOrCtrlWCloses) {
    constexpr int kReads = 60;  // 120 rows: far more than the view shows
    const auto readSome = [this] {
        for (int i = 0; i < kReads; ++i)
            ASSERT_TRUE(client_->request(modbus::readHoldingRegisters(0, 11), kSlave).answered());
        monitor_->pullBatch();
    };
    // A row that is partly visible counts as in view; an index without a place in the view gives
    // an invalid rectangle and counts as out of view.
    const auto inView = [this](int row) {
        const QRect at = monitor_->view().visualRect(monitor_->shown().index(row, 0));
        return at.isValid() && monitor_->view().viewport()->rect().intersects(at);
    };
    // A fixed, low window, so that 120 rows cannot fit and the view has to choose what it shows.
    monitor_->resize(1000, 400);
    monitor_->show();
    // Row positions mean something only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor_));
    readSome();
    monitor_->view().selectRow(3);
    monitor_->view().scrollTo(monitor_->shown().index(3, 0));
    readSome();
    EXPECT_TRUE(inView(3));
    // The newest row being out of view shows that the table did not jump to the end while row 3
    // was selected.
    EXPECT_FALSE(inView(monitor_->shown().rowCount() - 1));
    // With the selection gone, the next batch must bring the view back to the newest row.
    monitor_->view().clearSelection();
    readSome();
    EXPECT_TRUE(inView(monitor_->shown().rowCount() - 1));

    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The program deletes the monitor once it is closed: each key gets one of its own.
        QPointer<TrafficMonitorWindow> w = &t_.app().openTrafficMonitor();
        w->activateWindow();
        // Key shortcuts act in the active window, so the key is sent only after the window has
        // become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keySequence(w->windowHandle(), key);
        // Closing hides the window first and deletes it later, so either state counts as closed.
        EXPECT_TRUE(QTest::qWaitFor([&w] { return w.isNull() || !w->isVisible(); }, 5000))
            << key.toString().toStdString();
    }
    // The window it pointed to has been closed by now, so the pointer is dropped.
    monitor_ = nullptr;
}

// A scan keeps probing on its own thread while the monitor closes, and the main window closes
// with the monitor open while a worker still talks to the station: nothing may run on a widget
// that is gone (the sanitizer stages watch this).
// Save… offers a name with the connected station and the time, in the documents folder at
// first and then, for the rest of the run, in the folder the last traffic file went to; a
// recording's folder is its own.
TEST(TrafficMonitorTest, SaveOffersTheStationAndTimeInTheFolderOfTheLastTrafficFile) {
    QTemporaryDir dir;
    const QString visit = dir.filePath(QStringLiteral("visit"));
    ASSERT_TRUE(QDir().mkpath(visit));
    // What the save dialog was asked to show, noted at each call so that the title and the
    // suggested path can be checked afterwards.
    struct Offer {
        QString title;
        QString suggested;
    };
    std::vector<Offer> offers;
    // The dialog callback reads this by reference when it is called, so setting it before a click
    // decides what the user picks.
    QString answer;
    test::TestAppOptions options;
    options.saveDialog = [&](QWidget*, const QString& title, const QString& suggested,
                             const QString&) {
        offers.push_back({title, suggested});
        return answer;
    };
    // The callback refers to offers and answer, which are declared earlier and so outlive the
    // program that calls it.
    test::TestApp t(std::move(options));
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_TRUE(t.connectTcp(port, std::to_string(kSlave), kLinkTimeoutS));
    TrafficMonitorWindow& monitor = t.app().openTrafficMonitor();
    auto* save = monitor.findChild<QPushButton*>(QStringLiteral("save"));
    ASSERT_NE(save, nullptr);

    // The name carries whole seconds, so a stamp taken at 5.7 s reads as 5 s and would seem older
    // than the click; one second of slack allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    answer = QDir(visit).filePath(QStringLiteral("first.txt"));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(offers.size(), 1U);
    EXPECT_EQ(offers[0].title, QStringLiteral("Save traffic"));
    const QFileInfo first(offers[0].suggested);
    // Before any traffic file is saved, the folder must be the one suggestedSavePath gives for a
    // plain name.
    EXPECT_EQ(first.absolutePath(),
              QFileInfo(suggestedSavePath(QStringLiteral("x"))).absolutePath());
    const QString prefix = QStringLiteral("nivo-traffic-127.0.0.1-%1-id42-").arg(port);
    ASSERT_TRUE(first.fileName().startsWith(prefix)) << first.fileName().toStdString();
    // Dropping the prefix and the four characters of the extension leaves just the date and time
    // to parse.
    const QDateTime stamped = QDateTime::fromString(first.fileName().mid(prefix.size()).chopped(4),
                                                    QStringLiteral("yyyyMMdd-HHmmss"));
    EXPECT_TRUE(stamped.isValid()) << first.fileName().toStdString();
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, QDateTime::currentDateTime());
    EXPECT_TRUE(QFile::exists(answer)) << "the traffic was saved where chosen";

    // An empty path is what a cancelled dialog returns; the offer is still recorded, and it must
    // name the folder of the first save.
    answer = QString();  // the user looks, and cancels
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(offers.size(), 2U);
    EXPECT_EQ(QFileInfo(offers[1].suggested).absolutePath(), QFileInfo(visit).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(offers[1].suggested).fileName().startsWith(prefix));

    // Another kind of file is still offered where such files go.
    t.app().recording().onStart();
    ASSERT_EQ(offers.size(), 3U);
    EXPECT_EQ(offers[2].title, QStringLiteral("Start Recording"));
    // Compared with the first offer's folder, not with visit: the place of the last traffic file
    // must not carry over to recordings.
    EXPECT_EQ(QFileInfo(offers[2].suggested).absolutePath(), first.absolutePath());
    EXPECT_TRUE(QFileInfo(offers[2].suggested)
                    .fileName()
                    .startsWith(QStringLiteral("nivo-readings-127.0.0.1-%1-id42-").arg(port)));
}

TEST(TrafficMonitorShutdownTest, ClosingTheMonitorMidScan) {
    // A high unit id keeps the scan busy: the ids below 200 get no answer, and each costs a 0.02 s
    // time-out, so there is time to close the window midway.
    sim::Station station({.unit = 200});
    TestApp t;
    QPointer<TrafficMonitorWindow> w = &t.app().openTrafficMonitor();
    auto client = tcpClient(station.listenTcp(), 0.02);
    ASSERT_TRUE(client);
    std::atomic<bool> cancel{false};
    // The scan uses its own thread and client, so closing the window does not stop it; the cancel
    // flag does.
    std::thread scan([&] {
        (void)scan::runSlaveScan(*client, cancel, std::chrono::milliseconds(0),
                                 t.ctx().clock.operator*(), {});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w && w->model().rowCount() > 4; }, kWaitMs));
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWaitMs));
    // Counted once the window is gone, so growth beyond this point comes from frames captured
    // without it.
    const size_t before = t.app().traffic()->size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.app().traffic()->size() > before + 4; }, kWaitMs))
        << "capture goes on without the window";
    cancel = true;
    scan.join();
}

TEST(TrafficMonitorShutdownTest, ClosingTheMainWindowWithTheMonitorOpen) {
    sim::Station station;
    // On the heap, so the test can destroy the whole program at a chosen moment while the station,
    // the client and the worker live on.
    auto t = std::make_unique<TestApp>();
    t->app().window().show();
    TrafficMonitorWindow& w = t->app().openTrafficMonitor();
    auto client = tcpClient(station.listenTcp());
    ASSERT_TRUE(client);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread worker([&] {
        while (!stop) {
            (void)client->request(modbus::readHoldingRegisters(0, 1), kSlave);
            ++reads;
        }
    });
    // More than ten rows show that the worker's frames are flowing into the table when the
    // shutdown begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.model().rowCount() > 10; }, kWaitMs));
    t->app().window().close();
    // Destroys the program while the worker is still sending, so a frame may be reported at the
    // very moment its receiver goes away.
    t.reset();
    // Read after the program is gone, so the further reads waited for below are made without it.
    const int after = reads.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.load() > after + 10; }, kWaitMs))
        << "the worker's requests go on after the program's windows are gone";
    // The flag goes up before the join, because the worker leaves its loop only when it sees it.
    stop = true;
    worker.join();
}

}  // namespace
}  // namespace nivo::test
