// Opens the program's main window the way the program does, on whatever screen and scale the
// environment sets up (QT_SCALE_FACTOR, the offscreen platform's screen configuration), and
// checks what a technician sees at the opening size:
//   nivo_window_fit_probe fit      every control of every panel fully visible, no horizontal
//                                  scrollbar, window inside the screen's available area
//   nivo_window_fit_probe fill     (a screen too small for the panels) the window fills the
//                                  available area and every control of the left column lies
//                                  inside its scrollable content
//   nivo_window_fit_probe tools     every window of the Tools menu, opened as the menu opens
//                                  it: its frame inside the available area, and every button
//                                  of it fully visible (what does not fit scrolls); and again
//                                  once each holds what makes windows grow: a report run, a
//                                  selected frame, a search's long answer, a month of recordings
// Prints one line per fault; exits 0 when there is none.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <functional>
#include <string>

#include <QDir>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include "app/application.h"
#include "app/font_engine.h"
#include "app/main_window.h"
#include "connection/find_station_window.h"
#include "core/link/device_link.h"
#include "core/link/link_settings.h"
#include "measure/measurement_panel.h"
#include "monitor/traffic_model.h"
#include "monitor/traffic_monitor_window.h"
#include "report/report_window.h"
#include "sim/station.h"
#include "soiling/soiling_window.h"
#include "synth/synth_recording.h"
#include "tests/support/serial_pair.h"
#include "trend/trend_window.h"
#include "ui/connection_events.h"
#include "ui/screen_fit.h"

namespace {

// Longer than the first scrollbar check after start-up.
constexpr int kSettleMs = 400;
// How long what the windows wait on (a report run, a search, a month's reading) may take on a
// loaded machine.
constexpr int kWorkMs = 60000;
constexpr double kFastReadsS = 0.05;  // a report run's spacing of reads here

int faults = 0;

void fault(const QString& what) {
    std::printf("FAULT: %s\n", qPrintable(what));
    ++faults;
}

QString describe(const QWidget* w) {
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) text = c->currentText();
    return QStringLiteral("%1 \"%2\" %3x%4")
        .arg(QString::fromLatin1(w->metaObject()->className()), text)
        .arg(w->width())
        .arg(w->height());
}

// Every control a technician works with, and the status lamp.
QList<QWidget*> controls(QWidget* root, const nivo::MeasurementPanel& measurement) {
    QList<QWidget*> found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
            (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget()))) {
            found.push_back(w);
        }
    }
    found.push_back(measurement.lampLabel());
    return found;
}

void checkFit(nivo::MainWindow& window, const nivo::MeasurementPanel& measurement) {
    const QRect available = window.screen()->availableGeometry();
    if (!available.contains(window.frameGeometry())) {
        fault(QStringLiteral("window %1x%2 at %3,%4 is outside the available area %5x%6")
                  .arg(window.frameGeometry().width())
                  .arg(window.frameGeometry().height())
                  .arg(window.frameGeometry().x())
                  .arg(window.frameGeometry().y())
                  .arg(available.width())
                  .arg(available.height()));
    }
    if (window.leftScroll()->horizontalScrollBar()->isVisible()) {
        fault(QStringLiteral("the left column shows a horizontal scrollbar"));
    }
    for (QWidget* w : controls(window.centralWidget(), measurement)) {
        // What is not drawn because a parent clips it or a scroll area hides it.
        if (!w->visibleRegion().contains(w->rect())) {
            fault(QStringLiteral("not fully visible: %1").arg(describe(w)));
        }
    }
}

void checkFill(nivo::MainWindow& window, const nivo::MeasurementPanel& measurement) {
    const QRect available = window.screen()->availableGeometry();
    if (window.frameGeometry() != available) {
        fault(QStringLiteral("window %1x%2 does not fill the available area %3x%4")
                  .arg(window.frameGeometry().width())
                  .arg(window.frameGeometry().height())
                  .arg(available.width())
                  .arg(available.height()));
    }
    QWidget* content = window.leftContent();
    for (QWidget* w : controls(content, measurement)) {
        const QRect inContent(w->mapTo(content, QPoint(0, 0)), w->size());
        if (!content->rect().contains(inContent)) {
            fault(QStringLiteral("cut off the scrollable column: %1").arg(describe(w)));
        }
    }
    const QScrollArea* scroll = window.leftScroll();
    if (content->width() > scroll->viewport()->width() &&
        !scroll->horizontalScrollBar()->isVisible()) {
        fault(QStringLiteral("the column is wider than its view and cannot scroll sideways"));
    }
    if (content->height() > scroll->viewport()->height() &&
        !scroll->verticalScrollBar()->isVisible()) {
        fault(QStringLiteral("the column is taller than its view and cannot scroll"));
    }
}

// Lets the layouts a change asked for run, and the window take the size they give it.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void checkInside(QWidget& window, const QString& name) {
    settle();
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    std::printf("%s %dx%d at %d,%d\n", qPrintable(name), frame.width(), frame.height(), frame.x(),
                frame.y());
    if (!available.contains(frame)) {
        fault(QStringLiteral("%1: %2x%3 at %4,%5 is outside the available area %6x%7")
                  .arg(name)
                  .arg(frame.width())
                  .arg(frame.height())
                  .arg(frame.x())
                  .arg(frame.y())
                  .arg(available.width())
                  .arg(available.height()));
    }
    // The offscreen platform draws next to no frame; a window manager's title bar and borders
    // must fit as well.
    const QSize withFrame = window.size() + nivo::kFrameAllowance;
    if (withFrame.width() > available.width() || withFrame.height() > available.height()) {
        fault(QStringLiteral("%1: %2x%3 leaves no room for a window manager's frame in %4x%5")
                  .arg(name)
                  .arg(window.width())
                  .arg(window.height())
                  .arg(available.width())
                  .arg(available.height()));
    }
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->window() != &window) continue;
        if (!b->visibleRegion().contains(b->rect())) {
            fault(QStringLiteral("%1: not fully visible: %2").arg(name, describe(b)));
        }
    }
}

void checkTool(QWidget& window, const QString& name) {
    if (!QTest::qWaitForWindowExposed(&window)) {
        fault(name + QStringLiteral(" never showed"));
        return;
    }
    QTest::qWait(kSettleMs);
    checkInside(window, name);
}

bool waitFor(const std::function<bool()>& done, const QString& what) {
    if (QTest::qWaitFor(done, kWorkMs)) return true;
    fault(what + QStringLiteral(" did not happen"));
    return false;
}

// The program connected to `station` over TCP, as a successful connection dialog leaves it.
bool connectTo(nivo::Application& app, nivo::sim::Station& station) {
    const nivo::modbus::TcpSettings settings =
        nivo::linkTcpSettings("127.0.0.1", station.listenTcp(), nivo::Seconds(1.0));
    std::shared_ptr<nivo::modbus::ModbusClient> client = nivo::modbus::makeTcpClient(settings);
    if (!client->open()) {
        fault(QStringLiteral("no connection to the simulated station"));
        return false;
    }
    app.context().link->replace(std::move(client), "42", settings);
    app.context().connection.onConnected();
    return true;
}

void checkTools(nivo::Application& app) {
    nivo::TrendWindow& trend = app.openTrend();
    checkTool(trend, QStringLiteral("Trend"));
    nivo::TrafficMonitorWindow& monitor = app.openTrafficMonitor();
    checkTool(monitor, QStringLiteral("Traffic Monitor"));
    nivo::ReportWindow& report = app.openReport();
    checkTool(report, QStringLiteral("Commissioning Report"));
    QPointer<nivo::FindStationWindow> find = &app.openFindStation();
    checkTool(*find, QStringLiteral("Find Station"));
    nivo::SoilingWindow& soiling = app.openSoilingSummary();
    checkTool(soiling, QStringLiteral("Soiling Summary"));

    // A report run: the report and its chart in the window, reads in the trend and the monitor.
    nivo::sim::Station station;
    if (!connectTo(app, station)) return;
    report.findChild<QSpinBox*>(QStringLiteral("reads"))->setValue(nivo::report::kMinReads);
    report.findChild<QPushButton*>(QStringLiteral("run"))->click();
    if (waitFor([&] { return report.currentReport().has_value(); }, QStringLiteral("a report run")))
        checkInside(report, QStringLiteral("Commissioning Report after a run"));
    trend.redraw();
    checkInside(trend, QStringLiteral("Trend after reads"));

    // A selected frame shows it and its reply below the table, the longest texts it holds.
    if (waitFor([&] { return monitor.model().rowCount() > 0; }, QStringLiteral("frames"))) {
        // The last frame is a measurement block's reply: the longest line of all.
        monitor.view().selectRow(monitor.shown().rowCount() - 1);
        checkInside(monitor, QStringLiteral("Traffic Monitor with a frame selected"));
    }

    // A search that finds nothing says at length what it tried: over a pty of the probe's own,
    // or on Windows the test's COM pair, which the hold keeps the probe's until the station
    // is gone.
    nivo::test::PairHold line;
    nivo::sim::Station silent;
    const QString port = QString::fromStdString(nivo::test::serveOverSerial(silent, line));
    if (port.isEmpty()) {
        fault(QStringLiteral("no serial line for the station"));
        return;
    }
    silent.setSilentFor(std::chrono::minutes(10));
    find->portBox()->setEditText(port);
    find->allowanceMs()->setValue(1);
    find->start();
    if (waitFor([&] { return !find->searching() && !find->resultLabel()->text().isEmpty(); },
                QStringLiteral("a station search")))
        checkInside(*find, QStringLiteral("Find Station after a search"));

    // A month of recordings fills the summary's chart and tables.
    QTemporaryDir dir;
    const QString month = QDir(dir.path()).filePath(QStringLiteral("month.csv"));
    nivo::synth::SynthPlan plan;
    plan.cleaningDays = {10, 20};
    if (const auto error = nivo::synth::writeSynthRecording(month, plan)) {
        fault(QStringLiteral("no recording: ") + *error);
        return;
    }
    soiling.openFiles({month});
    if (waitFor([&] { return !soiling.reading(); }, QStringLiteral("reading a month")))
        checkInside(soiling, QStringLiteral("Soiling Summary over a month"));
}

}  // namespace

int main(int argc, char** argv) {
    // The platform the program itself would choose, where the test names none.
    nivo::chooseFontEngine(argc, argv);
    QApplication qapp(argc, argv);
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "fit" && mode != "fill" && mode != "tools") {
        std::fprintf(stderr, "usage: nivo_window_fit_probe fit|fill|tools\n");
        return 2;
    }
    nivo::AppOptions options;
    options.tunables.reportReadInterval = nivo::Seconds(kFastReadsS);
    nivo::Application app(std::move(options));
    nivo::MainWindow& window = app.window();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        fault(QStringLiteral("the window never showed"));
        return 1;
    }
    QTest::qWait(kSettleMs);
    const QFont font = QApplication::font();
    std::printf("screen %dx%d (available %dx%d), scale %.2f, window %dx%d, font %s %.1f pt\n",
                window.screen()->geometry().width(), window.screen()->geometry().height(),
                window.screen()->availableGeometry().width(),
                window.screen()->availableGeometry().height(), window.devicePixelRatio(),
                window.width(), window.height(), qPrintable(font.family()), font.pointSizeF());
    if (mode == "tools") {
        checkTools(app);
    } else if (mode == "fit") {
        checkFit(window, app.measurement());
    } else {
        checkFill(window, app.measurement());
    }
    return faults == 0 ? 0 : 1;
}
