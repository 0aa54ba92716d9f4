/*
 * Runs a commissioning check one step at a time and keeps its result for display and saving.
 * startRun creates the CheckRun; after that scheduleStep arms a single-shot timer, doStep performs
 * one step and arms it again, until finishRun turns the record into report_. A non-null run_ is
 * what "running" means, and report_ is replaced only when a run finishes, so a cancelled run
 * leaves the earlier report in place. The field texts are laid over a copy of report_ by
 * currentReport, from which the screen, the PDF and the JSON are all made. Code that changes run_,
 * report_ or connected_ must call updateButtons afterwards.
 */
#include "report/report_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "core/link/device_link.h"
#include "core/report/checks.h"
#include "core/report/irradiance_chart.h"
#include "core/report/report_builder.h"
#include "core/report/report_html.h"
#include "core/report/report_json.h"
#include "core/save_file.h"
#include "core/traffic/command_history.h"
#include "core/traffic/traffic_buffer.h"
#include "core/version.h"
#include "report/chart_widget.h"
#include "report/qt_text.h"
#include "report/report_pdf.h"
#include "ui/app_context.h"
#include "ui/popups.h"
#include "ui/save_folder.h"
#include "ui/screen_fit.h"
#include "ui/widgets/theme.h"

namespace nivo {
namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 860;
constexpr int kNotesLines = 2;
constexpr int kReportStretch = 3;  // the report's share of the height beside the chart's 1
constexpr int kFieldGap = 12;      // between the two columns of fields
constexpr int kProgressWidth = 320;
const char* const kSaveFailedTitle = "Save failed";
// setConnected compares the status text with this string to tell the hint from a run's outcome, so
// the hint must be set and tested through this one constant.
const QString kConnectFirst = QStringLiteral("Connect to a station to run the checks.");
const char* const kPdfFilter = "PDF files (*.pdf)";
const char* const kJsonFilter = "JSON files (*.json)";

QString defaultChooser(QWidget* parent, const QString& title, const QString& suggested,
                       const QString& filter) {
    // The dialog asks before a file is replaced.
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

}  // namespace

// The context is held by reference and must outlive the window. updateButtons comes last because
// it touches the run row and both save buttons, which must exist by then.
ReportWindow::ReportWindow(AppContext& ctx, ReportSources sources, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ctx_(ctx),
      sources_(std::move(sources)),
      choosePath_(defaultChooser) {
    setWindowTitle(QStringLiteral("Commissioning Report"));
    setObjectName(QStringLiteral("commissioningReport"));
    resizeInsideScreen(*this, {kWidth, kHeight});
    showDisabledButtonsAsDisabled(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildFields());
    layout->addWidget(buildRunRow());

    result_ = new QTextBrowser(this);
    result_->setObjectName(QStringLiteral("reportView"));
    // A click on a link must not make the browser load another document in place of the report.
    result_->setOpenLinks(false);
    result_->setPlaceholderText(
        QStringLiteral("Fill in the fields and press Run: the firmware is read, then the values "
                       "are read once a second, and the report shows here."));
    chart_ = new ChartWidget(this);
    chart_->hide();  // until there is a run to draw
    // The report and its chart share the room; the report, the longer, takes the most, and the
    // technician may move the line between them.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("reportSplit"));
    // Dragging the divider can shrink the report or the chart, but not make either vanish.
    split->setChildrenCollapsible(false);
    split->addWidget(result_);
    split->addWidget(chart_);
    split->setStretchFactor(0, kReportStretch);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    auto* saveRow = new QHBoxLayout;
    savePdfButton_ = new QPushButton(QStringLiteral("Save PDF\u2026"), this);
    savePdfButton_->setObjectName(QStringLiteral("savePdf"));
    saveJsonButton_ = new QPushButton(QStringLiteral("Save JSON\u2026"), this);
    saveJsonButton_->setObjectName(QStringLiteral("saveJson"));
    saveRow->addStretch(1);
    saveRow->addWidget(savePdfButton_);
    saveRow->addWidget(saveJsonButton_);
    layout->addLayout(saveRow);
    connect(savePdfButton_, &QPushButton::clicked, this, [this] { onSavePdf(); });
    connect(saveJsonButton_, &QPushButton::clicked, this, [this] { onSaveJson(); });

    stepTimer_ = new QTimer(this);
    // Single-shot, because each step arms the next one itself once it is done: a slow read can't
    // pile up ticks behind it.
    stepTimer_->setSingleShot(true);
    connect(stepTimer_, &QTimer::timeout, this, [this] { doStep(); });
    updateButtons();
}

ReportWindow::~ReportWindow() = default;

QWidget* ReportWindow::buildFields() {
    auto* box = new QWidget(this);
    // Two columns of fields and the notes across both, so the report below gets the height.
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kFieldGap);
    site_ = new QLineEdit(box);
    site_->setObjectName(QStringLiteral("site"));
    station_ = new QLineEdit(box);
    station_->setObjectName(QStringLiteral("station"));
    technician_ = new QLineEdit(box);
    technician_->setObjectName(QStringLiteral("technician"));
    notes_ = new QPlainTextEdit(box);
    notes_->setObjectName(QStringLiteral("notes"));
    // Tab moves on to the next widget, as in the one-line fields, instead of typing a tab into the
    // notes.
    notes_->setTabChangesFocus(true);
    // Text lines plus the frame and the document margin at top and bottom. With a line spacing of
    // 16, a frame of 1 and a margin of 4, two lines need 32 + 2 + 8 = 42 pixels; longer notes
    // scroll.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * kNotesLines +
                           2 * notes_->frameWidth() + notes_->document()->documentMargin() * 2);
    reads_ = new QSpinBox(box);
    reads_->setObjectName(QStringLiteral("reads"));
    reads_->setRange(report::kMinReads, report::kMaxReads);
    reads_->setValue(report::kDefaultReads);
    reads_->setMaximumWidth(reads_->sizeHint().width());
    const auto caption = [box](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), box);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(caption("Site:", site_), 0, 0);
    grid->addWidget(site_, 0, 1);
    grid->addWidget(caption("Station label:", station_), 0, 2);
    grid->addWidget(station_, 0, 3);
    grid->addWidget(caption("Technician:", technician_), 1, 0);
    grid->addWidget(technician_, 1, 1);
    grid->addWidget(caption("Reads:", reads_), 1, 2);
    grid->addWidget(reads_, 1, 3, Qt::AlignLeft);
    grid->addWidget(caption("Notes:", notes_), 2, 0, Qt::AlignTop);
    grid->addWidget(notes_, 2, 1, 1, 3);
    // Only the entry columns take up extra width, in equal shares; the captions stay as wide as
    // their text.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // A report already made follows edits of the fields; its checks don't depend on them.
    for (QLineEdit* e : {site_, station_, technician_})
        connect(e, &QLineEdit::textChanged, this, [this] { showReport(); });
    // QPlainTextEdit has a textChanged signal of its own type, hence the separate connection.
    // Before the first finished run showReport returns at once, so early typing costs nothing.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { showReport(); });
    return box;
}

QWidget* ReportWindow::buildRunRow() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    runButton_ = new QPushButton(QStringLiteral("Run"), row);
    runButton_->setObjectName(QStringLiteral("run"));
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), row);
    cancelButton_->setObjectName(QStringLiteral("cancel"));
    progress_ = new QProgressBar(row);
    progress_->setObjectName(QStringLiteral("progress"));
    // An empty bar while idle: with a range of 0 to 0 Qt would show a moving busy indicator
    // instead.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    // A width of its own: the status beside it comes and goes without moving it.
    progress_->setFixedWidth(kProgressWidth);
    status_ = new QLabel(row);
    status_->setObjectName(QStringLiteral("status"));
    // Ignoring the text's width keeps a long status from widening the window; the label takes just
    // the room that is left in the row.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(runButton_);
    h->addWidget(cancelButton_);
    h->addWidget(progress_);
    h->addWidget(status_, 1);
    connect(runButton_, &QPushButton::clicked, this, [this] { startRun(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelRun(); });
    return row;
}

void ReportWindow::setConnected(bool connected) {
    connected_ = connected;
    // cancelRun writes a status of its own, so the text naming the disconnection has to be set
    // after it, or it would be overwritten.
    if (!connected && running()) {
        cancelRun();
        status_->setText(QStringLiteral("Run stopped: the station was disconnected."));
    } else if (connected && status_->text() == kConnectFirst) {
        status_->clear();
    }
    updateButtons();
}

// Works out every button's state afresh from connected_, running() and report_. Saving stays
// possible during a run when an earlier report exists.
void ReportWindow::updateButtons() {
    runButton_->setEnabled(connected_ && !running());
    cancelButton_->setEnabled(running());
    savePdfButton_->setEnabled(report_.has_value());
    saveJsonButton_->setEnabled(report_.has_value());
    // The hint fills only an empty label, so it doesn't replace "Run cancelled." or a finished
    // run's verdict.
    if (!connected_ && !running() && status_->text().isEmpty()) status_->setText(kConnectFirst);
}

void ReportWindow::startRun() {
    // The button is disabled in these cases, but startRun is public and may be called without it.
    if (!connected_ || running()) return;
    report::RunPlan plan;
    // Read once, here: changing the box during a run affects only the next run.
    plan.reads = reads_->value();
    plan.interval = sources_.readInterval;
    run_ = std::make_unique<report::CheckRun>(ctx_.reader, *ctx_.clock, sources_.traffic, plan);
    progress_->setRange(0, run_->stepCount());
    progress_->setValue(0);
    status_->setText(QStringLiteral("Reading the firmware version\u2026"));
    updateButtons();
    scheduleStep();
}

void ReportWindow::cancelRun() {
    if (!running()) return;
    // The timer is stopped before the run goes away, so no tick is left armed for a run that no
    // longer exists. doStep checks running() as well.
    stepTimer_->stop();
    run_.reset();
    progress_->setValue(0);
    // report_ is untouched by a cancel, so the text says whether the view still shows an earlier
    // result.
    status_->setText(report_ ? QStringLiteral("Run cancelled; the report shown is the last one.")
                             : QStringLiteral("Run cancelled."));
    updateButtons();
}

// Needs a live run_, so it is called only after startRun has made one or doStep has found it
// unfinished.
void ReportWindow::scheduleStep() {
    using std::chrono::milliseconds;
    // The time left is negative when a step is already overdue, for instance after a slow read;
    // zero makes the timer fire on the next pass of the event loop.
    const Seconds wait = std::max(run_->untilNextStep(), Seconds::zero());
    // Rounded up, so the tick never comes before the step is due: 999.2 ms becomes 1000, where
    // truncation would give 999.
    stepTimer_->start(std::chrono::ceil<milliseconds>(wait));
}

void ReportWindow::doStep() {
    if (!running()) return;
    run_->step();  // one request; the GUI thread is free again until the next tick
    progress_->setValue(run_->stepsDone());
    // Tested before anything else uses run_, because finishRun empties it; going on to
    // scheduleStep would then dereference null.
    if (run_->finished()) {
        finishRun();
        return;
    }
    // The first step is the firmware read; the rest are the measurement reads.
    const int reads = run_->stepsDone() - 1;
    // With 10 reads there are 11 steps: after the first, reads is 0 and the values are announced;
    // after the third it shows "Read 2 of 10".
    status_->setText(reads == 0
                         ? QStringLiteral("Reading the values\u2026")
                         : QStringLiteral("Read %1 of %2").arg(reads).arg(run_->stepCount() - 1));
    scheduleStep();
}

void ReportWindow::finishRun() {
    // Moving the run out makes running() false at once, so updateButtons below enables Run again,
    // while the local pointer keeps the record alive until the report is built.
    const std::unique_ptr<report::CheckRun> run = std::move(run_);
    report::ReportContext context;
    context.connection = ctx_.link->settings();
    context.slaveId = ctx_.link->slaveId();
    context.programVersion = kProgramVersion;
    // The command history is optional; without it the context keeps its defaults for the commands.
    if (sources_.commands) {
        context.commands = sources_.commands->runs();
        context.commandsDropped = sources_.commands->dropped();
    }
    report_ = report::buildReport(run->record(), std::move(context));
    status_->setText(QStringLiteral("Finished at %1: %2")
                         .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")),
                              qtText(std::string(report::verdictLabel(report_->verdict)))));
    showReport();
    updateButtons();
}

// The order must match the members of ReportFields, since the braces fill them by position.
// toStdString yields UTF-8, and the texts go in as typed, untrimmed.
report::ReportFields ReportWindow::fields() const {
    return {site_->text().toStdString(), station_->text().toStdString(),
            technician_->text().toStdString(), notes_->toPlainText().toStdString()};
}

// Empty until a run has finished. The fields go into a copy, so each call picks up the latest text
// without altering report_.
std::optional<report::Report> ReportWindow::currentReport() const {
    if (!report_) return std::nullopt;
    report::Report r = *report_;
    r.fields = fields();
    return r;
}

void ReportWindow::showReport() {
    const std::optional<report::Report> r = currentReport();
    if (!r) return;
    // Kept across the refresh, so typing in a field doesn't throw the view back to the top.
    const int scroll = result_->verticalScrollBar()->value();
    // setHtml replaces the document and resets the view, hence the scroll position saved before
    // it. The chart is left out of the HTML because ChartWidget draws it below.
    result_->setHtml(qtText(report::reportHtml(
        *r, {.chart = false, .isolates = report::HtmlOptions::Isolates::Characters})));
    // The scroll bar clamps the value, so a document that has become shorter just ends up at its
    // end.
    result_->verticalScrollBar()->setValue(scroll);
    chart_->setChart(report::irradianceChart(r->reads));
    chart_->show();
}

// Builds "commissioning-<label>-<time><suffix>". A station "Roof 3/A" gives "Roof_3_A"; a run of
// several unsuitable characters becomes a single underscore. With neither station nor site filled
// in, the label and its dash are left out.
QString ReportWindow::suggestedName(const QString& suffix) const {
    // Letters, digits, '-' and '_' only: a label may hold anything a file name can't.
    static const QRegularExpression kUnsafe(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString label = station_->text().trimmed();
    if (label.isEmpty()) label = site_->text().trimmed();
    label.replace(kUnsafe, QStringLiteral("_"));
    // The report's own time, not that of the save, so the PDF and the JSON of one run get matching
    // names however much later they are saved.
    const QDateTime when = report_ ? report_->createdAt : QDateTime::currentDateTime();
    QString name = QStringLiteral("commissioning");
    if (!label.isEmpty()) name += QStringLiteral("-") + label;
    name += QStringLiteral("-") + when.toString(QStringLiteral("yyyyMMdd-HHmm")) + suffix;
    return suggestedSavePath(name);
}

bool ReportWindow::write(const QString& path, const QByteArray& bytes, const QString& what) {
    const std::optional<QString> failed = saveWholeFile(path, bytes);
    if (!failed) return true;
    // The three-argument arg() substitutes in one pass, so a "%1" or "%2" inside the path or the
    // error text is shown as it is.
    ctx_.popups.showWarning(this, QString::fromUtf8(kSaveFailedTitle),
                            QStringLiteral("The %1 could not be written to %2:\n%3\n\nThe report "
                                           "is still here: save it somewhere else.")
                                .arg(what, path, *failed));
    return false;
}

bool ReportWindow::savePdf(const QString& path) {
    const std::optional<report::Report> r = currentReport();
    if (!r) return false;
    auto pdf = reportPdf(*r);
    // The PDF is complete in memory before the file is touched, so a failure here leaves an
    // existing file at the path as it was.
    if (const auto* why = std::get_if<QString>(&pdf)) {
        ctx_.popups.showWarning(this, QString::fromUtf8(kSaveFailedTitle),
                                QStringLiteral("The PDF could not be made: %1").arg(*why));
        return false;
    }
    return write(path, std::get<QByteArray>(pdf), QStringLiteral("PDF"));
}

bool ReportWindow::saveJson(const QString& path) {
    const std::optional<report::Report> r = currentReport();
    if (!r) return false;
    // Unlike the PDF, the JSON has no failure of its own to handle; only the writing can fail.
    return write(path, report::reportJson(*r), QStringLiteral("JSON file"));
}

void ReportWindow::onSavePdf() {
    const QString path = choosePath_(this, QStringLiteral("Save PDF"), suggestedName(".pdf"),
                                     QString::fromUtf8(kPdfFilter));
    // An empty path means the user cancelled. The result is dropped because a failed save has
    // already shown its warning.
    if (!path.isEmpty()) (void)savePdf(path);
}

void ReportWindow::onSaveJson() {
    const QString path = choosePath_(this, QStringLiteral("Save JSON"), suggestedName(".json"),
                                     QString::fromUtf8(kJsonFilter));
    if (!path.isEmpty()) (void)saveJson(path);
}

void ReportWindow::closeEvent(QCloseEvent* event) {
    // Without this the timer would go on reading from the station behind a closed window. It does
    // nothing when no run is active.
    cancelRun();
    QWidget::closeEvent(event);
}

}  // namespace nivo
