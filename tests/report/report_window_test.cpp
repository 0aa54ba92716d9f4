// The Commissioning Report window in the whole program against the simulated station: opened
// from Tools while connected, a run through the window's reader, the report on screen, and the
// PDF and JSON it saves, read back with poppler's pdftotext and Qt's JSON parser.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/connection_state.h"
#include "app/main_window.h"
#include "commands/command_dialog.h"
#include "commands/device_settings_panel.h"
#include "commands/normalization_panel.h"
#include "core/link/register_reads.h"
#include "core/readings/measurement_decoding.h"
#include "core/report/checks.h"
#include "core/report/report_texts.h"
#include "core/report/run_plan.h"
#include "report/report_window.h"
#include "sim/station.h"
#include "tests/support/app_fixture.h"
#include "tests/support/full_disk.h"
#include "ui/display_fields.h"

namespace nivo::test {
namespace {

// Runs the commissioning report from menu entry to saved file. The fixture starts a simulated
// station on a TCP port and connects the application to it; runReport() then opens the window,
// fills its fields, starts a run and spins the event loop until the window is idle. Tests compare
// the same result from several sides: the report object, the text on screen, the requests the
// station recorded and the files written. A command has to be sent before the run that should list
// it, and nothing can be saved until a run has produced a report.
constexpr int kReads = 4;
// An upper limit, not a pause: qWaitFor returns as soon as its condition holds, so a generous
// value costs time only when a run hangs.
constexpr int kRunTimeoutMs = 15000;
constexpr int kCommandTimeoutMs = 8000;

// Sets the interval between reads to 0.05 s, so the pauses of a four-read run add up to a fraction
// of a second, far below kRunTimeoutMs.
TestAppOptions fastReads() {
    TestAppOptions o;
    o.tunables.reportReadInterval = Seconds(0.05);
    return o;
}

// poppler's text of a PDF; "" when it could not be read.
QString pdfText(const QString& path) {
    QProcess p;
    // The final "-" sends the text to standard output instead of a file beside the PDF; -layout
    // keeps columns where they stand on the page.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // waitForFinished() is also false when the program could not be started, so a missing
    // pdftotext and an unreadable PDF both end as the empty string.
    if (!p.waitForFinished() || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Whether `path` holds a whole PDF: poppler reads text out of it where poppler is at hand (a
// Linux program); on Windows, a file from its header to its end-of-file marker.
bool wholePdf(const QString& path) {
#ifdef _WIN32
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // Trimmed first because a line break may follow the end-of-file marker.
    return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF");
#else
    return !pdfText(path).isEmpty();
#endif
}

// Asks poppler's pdfinfo for the page count. The result is 0 when the program cannot run, rejects
// the file or prints no page line, which is why callers check for at least 1 as well as for the
// upper limit.
int pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished() || p.exitCode() != 0) return 0;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        // "Pages:" is six characters long, so mid(6) leaves the padded number: "Pages:    2"
        // becomes 2.
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    }
    return 0;
}

// Gives each test its own station, connected application and temporary folder, so requests, popups
// and files of one test are not seen by another.
class ReportWindowTest : public ::testing::Test {
protected:
    // The listening port has to exist before the application connects to it. A fatal failure here
    // makes GoogleTest skip the test body, so tests may take the connection for granted.
    void SetUp() override {
        port_ = station_.listenTcp();
        ASSERT_NE(port_, 0);
        ASSERT_TRUE(t_.connectTcp(port_));
        ASSERT_TRUE(dir_.isValid());
    }

    // Works only while connected: a disabled action ignores trigger(), and the window pointer is
    // dereferenced without a check.
    ReportWindow& open() {
        t_.app().reportAction()->trigger();
        return *t_.app().reportWindow();
    }

    // Fills the fields, runs and waits for the report.
    ReportWindow& runReport(int reads = kReads) {
        // Clicks the real Run button, then lets events through until running() turns false. This
        // relies on the click setting running() before it returns; otherwise the wait would end at
        // once with no report. The checks are EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        ReportWindow& w = open();
        // The angle brackets and the ampersand are there on purpose: text treated as markup on its
        // way to the PDF or the JSON would not come back the same.
        w.siteEntry()->setText(QStringLiteral("North <field> & co"));
        w.stationEntry()->setText(QStringLiteral("S-7"));
        w.technicianEntry()->setText(QStringLiteral("Ann Example"));
        w.notesEntry()->setPlainText(QStringLiteral("Cells cleaned.\nMast checked."));
        w.readsBox()->setValue(reads);
        QTest::mouseClick(w.runButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.running(); }, kRunTimeoutMs));
        EXPECT_TRUE(w.currentReport().has_value());
        return w;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A station command from its button, through the command dialog to its result and OK.
    void send(QPushButton* button) {
        // The click has to return with the dialog still open, since the dialog is looked up right
        // after it and then driven from here.
        QTest::mouseClick(button, Qt::LeftButton);
        // QPointer turns null when the dialog is destroyed. The first wait uses that to stop
        // early, the last one to learn that the dialog is gone.
        QPointer<CommandDialog> dialog = t_.app().window().findChild<CommandDialog*>();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !dialog || dialog->phase() == CommandDialog::Phase::Result; },
            kCommandTimeoutMs));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        // Waiting for the destruction matters when commands follow one another: the next
        // findChild() could otherwise return this finished dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    }

    // Declared before t_, so it is destroyed after it: members go in reverse order, and the
    // application never outlives the station it is connected to.
    sim::Station station_;
    TestApp t_{fastReads()};
    uint16_t port_ = 0;
    QTemporaryDir dir_;
};

// Builds its own station and application instead of using the fixture, because the fixture is
// already connected and the first checks need the state before that.
TEST(ReportWindowMenu, TheToolsEntryFollowsTheConnection) {
    sim::Station station;
    const uint16_t port = station.listenTcp();
    ASSERT_NE(port, 0);
    TestApp t(fastReads());
    QAction* action = t.app().reportAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8("Commissioning Report\u2026"));
    EXPECT_FALSE(action->isEnabled()) << "nothing to check before a connection";
    ASSERT_TRUE(t.connectTcp(port));
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    ReportWindow* w = t.app().reportWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->runButton()->isEnabled());
    EXPECT_FALSE(w->savePdfButton()->isEnabled()) << "no report yet";
    // Reports the disconnection straight to the connection state, so the menu entry and the open
    // window are checked without waiting for the network.
    t.app().connectionState().onDisconnect();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(w->runButton()->isEnabled());
    // Enabled by hand because a disabled action would ignore the trigger, and the check for a
    // second window would then prove nothing.
    action->setEnabled(true);
    action->trigger();
    EXPECT_EQ(t.app().reportWindow(), w) << "one window, raised";
}

TEST_F(ReportWindowTest, ARunGoesThroughTheWindowsReaderWithoutHoldingTheGuiThread) {
    ReportWindow& w = open();
    w.readsBox()->setValue(kReads);
    // Ticks of a timer on the GUI thread while the run goes on: the thread is free between
    // reads.
    int ticks = 0;
    // Fires only when the GUI thread returns to its event loop. With a 5 ms period against pauses
    // of 50 ms, a free thread easily collects the four ticks asked for, while a blocked one
    // collects hardly any.
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(5);
    // Attached before the click so that no step of the run is missed.
    QSignalSpy progress(w.progress(), &QProgressBar::valueChanged);
    QTest::mouseClick(w.runButton(), Qt::LeftButton);
    // Checked with no event processing in between: the run must count as started, and Run be
    // locked, by the time the click returns.
    EXPECT_TRUE(w.running());
    EXPECT_FALSE(w.runButton()->isEnabled());
    EXPECT_TRUE(w.cancelButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.running(); }, kRunTimeoutMs));
    EXPECT_GE(ticks, kReads) << "the GUI thread was held through the run";
    EXPECT_EQ(w.progress()->value(), w.progress()->maximum());
    // Four reads make five steps, as the run sends one request besides its reads. valueChanged is
    // emitted only when the value really changes, so two steps merged into one would lower the
    // count.
    EXPECT_EQ(progress.count(), kReads + 1) << "one step per request, each its own tick";

    const std::optional<report::Report> r = w.currentReport();
    ASSERT_TRUE(r);
    // The extra request is not a read: the report and the reader's try counter both stay at four,
    // while the station records five.
    EXPECT_EQ(r->reads.size(), static_cast<size_t>(kReads));
    // The reads are the window's: counted, logged and shown like "Update Values Once".
    EXPECT_EQ(t_.ctx().reader.tries(), kReads);
    // The "#4" is kReads written out; change both together.
    EXPECT_TRUE(t_.logText().contains(QStringLiteral("Values updated successfully (try #4)")));
    const MeasurementValue& clean = measurementValue(Value::CleanIrradiance);
    // The main window's field must show the last read's value, not the mean of the run.
    EXPECT_EQ(t_.ctx().fields.get(Field::gC).toStdString(),
              r->values[static_cast<size_t>(Value::CleanIrradiance)].lastText)
        << clean.caption;
    // Counted from the station's start, so this also shows that connecting added no recorded
    // request of its own.
    EXPECT_EQ(station_.requests().size(), static_cast<size_t>(kReads + 1));
    EXPECT_TRUE(w.savePdfButton()->isEnabled());
    EXPECT_TRUE(
        w.resultView()->toPlainText().contains(QString::fromStdString(report::verdictText(*r))));
}

// What cannot act looks so, before a run (Cancel, the saves) and during one (Run); the
// progress bar keeps its width while the status text beside it changes.
TEST_F(ReportWindowTest, WhatCannotActLooksDisabledAndTheProgressBarKeepsItsWidth) {
    ReportWindow& w = open();
    // Widths mean something only once the window is on screen and its layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Compares palette groups, not pixels: with the same text colour for Disabled and Active, a
    // button that cannot act would look like one that can.
    const auto looksDisabled = [](const QPushButton* b) {
        const QPalette& p = b->palette();
        return p.color(QPalette::Disabled, QPalette::ButtonText) !=
               p.color(QPalette::Active, QPalette::ButtonText);
    };
    for (const QPushButton* b : {w.cancelButton(), w.savePdfButton(), w.saveJsonButton()}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        EXPECT_TRUE(looksDisabled(b)) << b->text().toStdString();
    }
    // Taken while idle as the reference for the checks during the run and after it, when the
    // status text has a different length.
    const int width = w.progress()->width();
    w.readsBox()->setValue(kReads);
    QTest::mouseClick(w.runButton(), Qt::LeftButton);
    EXPECT_FALSE(w.runButton()->isEnabled());
    EXPECT_TRUE(looksDisabled(w.runButton()));
    QApplication::processEvents();  // the layout takes the status text
    EXPECT_EQ(w.progress()->width(), width);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.running(); }, kRunTimeoutMs));
    QApplication::processEvents();
    EXPECT_EQ(w.progress()->width(), width);
}

// After a run the report, the longest thing the window shows, gets most of its height; its
// chart is there below it, smaller.
TEST_F(ReportWindowTest, AfterARunTheReportTakesMostOfTheHeight) {
    ReportWindow& w = runReport();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();  // the layout takes the chart that came with the report
    // Both widgets are found by object name, so renaming either in the window makes findChild()
    // return null and stops the test at the assertion below.
    const auto* view = w.findChild<QTextBrowser*>(QStringLiteral("reportView"));
    const auto* chart = w.findChild<QWidget*>(QStringLiteral("reportChart"));
    ASSERT_TRUE(view != nullptr && chart != nullptr);
    EXPECT_TRUE(chart->isVisible());
    // The limits are relative, so they hold at any window size: in a window 700 high the view
    // needs more than 350, and with a view of 400 the chart must stay below 200.
    EXPECT_GT(view->height(), w.height() / 2) << view->height() << " of " << w.height();
    EXPECT_GT(view->height(), 2 * chart->height());
}

TEST_F(ReportWindowTest, ThePdfHoldsTheSiteTheVerdictsAndTheValuesOnAtMostTwoPages) {
    ReportWindow& w = runReport();
    const std::optional<report::Report> r = w.currentReport();
    ASSERT_TRUE(r);
    // Stands in for the file dialog. It checks the proposed name, which carries the station field
    // "S-7", and returns the path to write; if the window never called it, report.pdf would be
    // absent and pdfText() below would return nothing.
    w.setPathChooser([this](QWidget*, const QString&, const QString& suggested, const QString&) {
        EXPECT_TRUE(suggested.endsWith(QStringLiteral(".pdf"))) << suggested.toStdString();
        EXPECT_TRUE(suggested.contains(QStringLiteral("commissioning-S-7-")));
        return path(QStringLiteral("report.pdf"));
    });
    QTest::mouseClick(w.savePdfButton(), Qt::LeftButton);
    // A successful save is silent; a popup here would mean a warning.
    EXPECT_TRUE(t_.popups().boxes.empty());
    const QString text = pdfText(path(QStringLiteral("report.pdf")));
    ASSERT_FALSE(text.isEmpty()) << "pdftotext could not read the PDF";
    const int pages = pdfPages(path(QStringLiteral("report.pdf")));
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 2);
    // pdftotext lays lines out anew; compare with runs of blanks folded.
    const QString flat = text.simplified();
    for (const QString& expected :
         {QStringLiteral("Commissioning report"), QStringLiteral("North <field> & co"),
          QStringLiteral("S-7"), QStringLiteral("Ann Example"), QStringLiteral("Mast checked."),
          QString::fromStdString(report::verdictText(*r)),
          QString::fromStdString(std::string(report::kSignatureLabel))}) {
        EXPECT_TRUE(flat.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
    for (const report::CheckResult& c : r->checks) {
        EXPECT_TRUE(flat.contains(QString::fromStdString(c.title))) << c.title;
    }
    const auto count = [&flat](const QString& word) { return flat.count(word); };
    // Only a lower limit can be checked: the word may also occur outside the list of checks, for
    // example in the overall verdict.
    int passes = 0;
    for (const report::CheckResult& c : r->checks)
        passes += c.verdict == report::Verdict::Pass ? 1 : 0;
    EXPECT_GE(count(QStringLiteral("PASS")), passes) << "every check's verdict is printed";
    // Both the last value and the mean are looked for as the report's own text, so rounding and
    // units have to match exactly.
    for (const report::ValueSummary& v : r->values) {
        EXPECT_TRUE(flat.contains(QString::fromStdString(v.lastText))) << v.lastText;
        EXPECT_TRUE(flat.contains(QString::fromStdString(v.meanText))) << v.meanText;
    }
}

TEST_F(ReportWindowTest, TheSavedJsonIsTheReportOnScreen) {
    ReportWindow& w = runReport();
    const std::optional<report::Report> r = w.currentReport();
    ASSERT_TRUE(r);
    ASSERT_TRUE(w.saveJson(path(QStringLiteral("report.json"))));
    QFile file(path(QStringLiteral("report.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A file that is not valid JSON parses to an empty object, so the schema check below fails
    // first.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["schema"].toInt(), 1);
    EXPECT_EQ(root["site"].toString(), "North <field> & co");
    EXPECT_EQ(root["notes"].toString(), "Cells cleaned.\nMast checked.");
    EXPECT_EQ(root["verdict"].toString().toStdString(), report::verdictKey(r->verdict));
    const QJsonArray reads = root["reads"].toArray();
    // Fatal, because the loop indexes both lists up to kReads.
    ASSERT_EQ(reads.size(), kReads);
    for (int i = 0; i < kReads; ++i) {
        const QJsonArray registers = reads[i]["registers"].toArray();
        // Equal lengths are required first, so that index k is valid in the JSON array and in the
        // report's words alike.
        ASSERT_EQ(registers.size(), static_cast<int>(r->reads[i].words.size()));
        for (int k = 0; k < registers.size(); ++k)
            EXPECT_EQ(registers[k].toInt(), r->reads[i].words[k]);
    }
    EXPECT_EQ(root["connection"]["port"].toInt(), port_);
}

TEST_F(ReportWindowTest, AFailedSaveWarnsAndTheReportStays) {
    ReportWindow& w = runReport();
    // The folder is never created, so neither file can be opened for writing. The path has no
    // extension because it is also the part both warnings must contain.
    const QString nowhere = path(QStringLiteral("no-such-folder/report"));
    EXPECT_FALSE(w.savePdf(nowhere + QStringLiteral(".pdf")));
    EXPECT_FALSE(w.saveJson(nowhere + QStringLiteral(".json")));
    ASSERT_EQ(t_.popups().boxes.size(), 2U);
    for (const PopupRecord& box : t_.popups().boxes) {
        EXPECT_EQ(box.kind, "warning");
        EXPECT_EQ(box.title, "Save failed");
        EXPECT_TRUE(box.message.contains(nowhere)) << box.message.toStdString();
        EXPECT_TRUE(box.message.contains(QStringLiteral("The report is still here")));
    }
    EXPECT_TRUE(w.currentReport().has_value());
    EXPECT_TRUE(w.savePdfButton()->isEnabled());
    // The same report is saved again without a new run, which proves that the failures did not use
    // it up.
    EXPECT_TRUE(w.savePdf(path(QStringLiteral("second-try.pdf"))));
    EXPECT_TRUE(wholePdf(path(QStringLiteral("second-try.pdf"))));
}

// Save PDF… and Save JSON… onto a full disk: each says why, the file saved there before stays as
// it was, nothing half-written is left and the report stays for the next try.
TEST_F(ReportWindowTest, ASaveToAFullDiskWarnsAndKeepsTheFileSavedBefore) {
    // Two reads are enough, since the test is about saving and not about the values.
    ReportWindow& w = runReport(2);
    if (!test::FullDisk::kPossible) GTEST_SKIP() << "no disk a test may fill on this system";
    test::FullDisk disk;
    ASSERT_TRUE(disk.ready());
    // Puts both formats through identical steps. The lambdas hold the window by reference; the
    // application owns it and outlives the loop.
    const std::vector<std::pair<std::string, std::function<bool(const QString&)>>> saves = {
        {"report.pdf", [&w](const QString& p) { return w.savePdf(p); }},
        {"report.json", [&w](const QString& p) { return w.saveJson(p); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name + " on a " + disk.how());
        // Popups accumulate over the test, so the list is emptied for each format; otherwise the
        // second round would find two.
        t_.popups().boxes.clear();
        const QString path = QString::fromStdString(disk.path(name));
        // The order matters: the earlier file is written while there is still room, and only then
        // is the disk filled. Its known content shows later whether the failed save touched it.
        disk.put(name, "saved before");
        disk.fill();
        ASSERT_TRUE(disk.full());
        EXPECT_FALSE(save(path));
        disk.makeRoom();
        ASSERT_EQ(t_.popups().boxes.size(), 1U) << "a failed save said nothing";
        EXPECT_EQ(t_.popups().boxes[0].title, "Save failed");
        EXPECT_TRUE(t_.popups().boxes[0].message.contains(path));
        EXPECT_EQ(disk.contents(name), "saved before");
        // The identical call now succeeds and replaces the old content, so the earlier failure
        // came from the disk alone.
        EXPECT_TRUE(save(path)) << "room again: the report is still there to save";
        EXPECT_NE(disk.contents(name), "saved before");
    }
    // One file per format, two in all; a temporary file left behind by a failed save would make it
    // three.
    EXPECT_EQ(disk.names().size(), saves.size()) << "nothing half-written is left";
}

TEST_F(ReportWindowTest, ACommandSentFromTheWindowIsOnTheRecord) {
    // Sent before the run, so that the report made afterwards has it to list.
    send(t_.app().deviceSettings().sleepOnButton());

    ReportWindow& w = runReport(2);
    const std::optional<report::Report> r = w.currentReport();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->commands.size(), 1U);
    EXPECT_EQ(r->commands[0].command, "Night Sleep ON");
    EXPECT_EQ(r->commands[0].outcome, "acknowledged");
    EXPECT_TRUE(w.resultView()->toPlainText().contains(QStringLiteral("Night Sleep ON")));
}

// A usual visit: a few commands, a manual normalization, a few lines of notes. Its PDF takes
// one or two pages, the signature line on the page where the notes end, and the record says
// what happened: the normalization's two writes, each answered at its first try, the value and
// the register it went to told apart.
TEST_F(ReportWindowTest, AUsualVisitPrintsOnTwoPagesAtMostAndSaysWhatWasSent) {
    send(t_.app().deviceSettings().sleepOnButton());
    // Sets the field the button reads its value from; the 5 comes back in the record as "Clean: 5,
    // to register 6".
    t_.ctx().fields.set(Field::normCUpdate, QStringLiteral("5"));
    send(t_.app().normalization().updateCButton());
    send(t_.app().deviceSettings().sleepOffButton());
    send(t_.app().deviceSettings().modbusOnlyButton());

    ReportWindow& w = runReport();
    const QString notes = QStringLiteral(
        "Cells cleaned with water and a soft cloth.\nMast checked, cables tightened at the "
        "junction box.\nClean cell normalized by hand after cleaning.\nNext visit in spring.");
    // Set after the run on purpose: the report follows later edits, so the copy is taken only
    // after this and the PDF below prints these notes.
    w.notesEntry()->setPlainText(notes);
    const std::optional<report::Report> r = w.currentReport();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->commands.size(), 4U);
    // Commands are kept in the order sent: sleep on, normalization, sleep off, Modbus only. Index
    // 1 is therefore the normalization.
    const report::CommandEntry& norm = r->commands[1];
    EXPECT_EQ(norm.command, "Manual normalization");
    ASSERT_EQ(norm.writes.size(), 2U) << "the apply code, then the value";
    // The apply code goes out before the value, and the record must keep that order.
    EXPECT_EQ(norm.writes[0].request, "Manual normalization: apply, to register 44");
    EXPECT_EQ(norm.writes[1].request, "Manual normalization Clean: 5, to register 6");
    for (const report::CommandWriteEntry& write : norm.writes) {
        EXPECT_EQ(write.tries, 1) << write.request << ": answered at its first try";
        EXPECT_EQ(write.outcome, "acknowledged");
    }
    const QString shown = w.resultView()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Clean: 5, to register 6"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QString::fromUtf8("5 \u2192 6")));

    ASSERT_TRUE(w.savePdf(path(QStringLiteral("visit.pdf"))));
    const int pages = pdfPages(path(QStringLiteral("visit.pdf")));
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 2);
    const QString signature = QString::fromStdString(std::string(report::kSignatureLabel));
    // pdftotext ends each page with a form feed, so two pages split into three parts and index
    // pages - 1 is the last real page. value() returns an empty string for an index out of range,
    // so a page count of 0 fails the checks instead of crashing.
    const QString last = pdfText(path(QStringLiteral("visit.pdf"))).split('\f').value(pages - 1);
    EXPECT_TRUE(last.contains(signature)) << "the signature ends the report";
    EXPECT_TRUE(last.contains(QStringLiteral("Next visit in spring."))) << last.toStdString();
}

TEST_F(ReportWindowTest, WhatTheUserTypesIsShownAsTypedOnScreen) {
    ReportWindow& w = runReport(2);
    // Holds a tag and an entity: read as HTML, it would show as "bold &" and the typed characters
    // would be gone.
    w.siteEntry()->setText(QStringLiteral("<b>bold</b> &amp;"));
    EXPECT_TRUE(w.resultView()->toPlainText().contains(QStringLiteral("<b>bold</b> &amp;")))
        << "edits after the run reach the report, as text";
}

TEST_F(ReportWindowTest, CancelAndDisconnectStopTheRunAndKeepTheLastReport) {
    ReportWindow& w = runReport(2);
    // The creation time identifies the report: if an aborted run replaced it, the comparisons
    // below would see another time.
    const QDateTime firstRun = w.currentReport()->createdAt;
    // Cleared so that the count awaited below belongs to the second run only.
    station_.clearRequests();
    w.readsBox()->setValue(report::kMaxReads);  // a run that would go on for minutes
    QTest::mouseClick(w.runButton(), Qt::LeftButton);
    // Two requests show that the run is really under way, so Cancel interrupts it in the middle
    // and not before it began.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station_.requests().size() >= 2; }));
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
    // Cancel takes effect within the click: no events are processed between it and these checks.
    EXPECT_FALSE(w.running());
    EXPECT_TRUE(w.runButton()->isEnabled());
    EXPECT_EQ(w.progress()->value(), 0);
    EXPECT_EQ(w.currentReport()->createdAt, firstRun) << "the last report stays";

    // Starts again at once, which also shows that a cancelled run leaves the window ready for
    // another.
    QTest::mouseClick(w.runButton(), Qt::LeftButton);
    ASSERT_TRUE(w.running());
    t_.app().connectionState().onDisconnect();
    // Losing the connection ends the run just as directly as Cancel, but Run stays locked because
    // there is nothing left to read from.
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(w.runButton()->isEnabled());
    EXPECT_TRUE(w.status()->text().contains(QStringLiteral("disconnected")));
    EXPECT_EQ(w.currentReport()->createdAt, firstRun);
}

}  // namespace
}  // namespace nivo::test
