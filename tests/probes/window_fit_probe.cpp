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
//                                  of it fully visible (what does not fit scrolls)
// Prints one line per fault; exits 0 when there is none.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/main_window.h"
#include "connection/find_station_window.h"
#include "measure/measurement_panel.h"
#include "monitor/traffic_monitor_window.h"
#include "report/report_window.h"
#include "trend/trend_window.h"

namespace {

// Longer than the first scrollbar check after start-up.
constexpr int kSettleMs = 400;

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

void checkTool(QWidget& window, const QString& name) {
    if (!QTest::qWaitForWindowExposed(&window)) {
        fault(name + QStringLiteral(" never showed"));
        return;
    }
    QTest::qWait(kSettleMs);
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
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->window() != &window) continue;
        if (!b->visibleRegion().contains(b->rect())) {
            fault(QStringLiteral("%1: not fully visible: %2").arg(name, describe(b)));
        }
    }
}

void checkTools(nivo::Application& app) {
    checkTool(app.openTrend(), QStringLiteral("Trend"));
    nivo::TrafficMonitorWindow& monitor = app.openTrafficMonitor();
    checkTool(monitor, QStringLiteral("Traffic Monitor"));
    checkTool(app.openReport(), QStringLiteral("Commissioning Report"));
    checkTool(app.openFindStation(), QStringLiteral("Find Station"));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "fit" && mode != "fill" && mode != "tools") {
        std::fprintf(stderr, "usage: nivo_window_fit_probe fit|fill|tools\n");
        return 2;
    }
    nivo::Application app;
    nivo::MainWindow& window = app.window();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        fault(QStringLiteral("the window never showed"));
        return 1;
    }
    QTest::qWait(kSettleMs);
    std::printf("screen %dx%d (available %dx%d), scale %.2f, window %dx%d\n",
                window.screen()->geometry().width(), window.screen()->geometry().height(),
                window.screen()->availableGeometry().width(),
                window.screen()->availableGeometry().height(), window.devicePixelRatio(),
                window.width(), window.height());
    if (mode == "tools") {
        checkTools(app);
    } else if (mode == "fit") {
        checkFit(window, app.measurement());
    } else {
        checkFill(window, app.measurement());
    }
    return faults == 0 ? 0 : 1;
}
