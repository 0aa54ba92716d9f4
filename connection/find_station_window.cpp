/*
 * Builds the station search window and runs each search on a detached worker thread. start() turns
 * the inputs into a probe order, a device and a fresh cancel signal; the worker sends progress and
 * outcome back as closures posted through the gate, which run showProgress() and finish().
 * setSearching() decides which controls are usable and is called again whenever something it
 * depends on changes. A find stays in found_ until the next start(), and useSettings() hands it on
 * after closing the window. Both done() and the destructor go through stopSearch().
 */
#include "connection/find_station_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <thread>

#include "connection/connection_dialog_window.h"
#include "core/commands/worker_end.h"
#include "core/discovery/discovery_text.h"
#include "core/discovery/probe_clients.h"
#include "core/discovery/probe_timing.h"
#include "modbus/frame_codec.h"
#include "ui/app_context.h"
#include "ui/popups.h"
#include "ui/post_gate.h"
#include "ui/screen_fit.h"
#include "ui/widgets/grid_cell.h"
#include "ui/widgets/serial_choices.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kOuterX = 12;
constexpr int kRowY = 3;
constexpr int kSectionY = 8;
constexpr int kPortBoxWidth = 300;
constexpr int kMenuWidth = 100;
constexpr int kSlaveIdWidth = 70;
constexpr int kTextWidth = 460;  // wrapped texts: the hint, the left-out ports, the result
constexpr int kMinAllowanceMs = 1;
constexpr int kMaxAllowanceMs = 60000;
constexpr double kMsPerSecond = 1000.0;
const QColor kFoundColor = paletteColor(palette::kGoGreenHover);

const QString kHint = QStringLiteral(
    "For a station whose serial settings nobody remembers: each probe reads register 0 at one "
    "baud rate, frame and slave ID, and the first station that answers twice is the find.");
const QString kTypedPortHint = QStringLiteral("a listed port, or a device path");

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

QLabel* label(QWidget* parent, const QString& text, bool wrap = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(fontNorm());
    if (wrap) {
        l->setWordWrap(true);
        // The fixed width is what makes the height worked out in setWrappedText() match the height
        // the text really takes.
        l->setFixedWidth(kTextWidth);
    }
    return l;
}

// A wrapped label spanning the grid's columns gets the height the grid guesses for it, which is
// short by a line when the text wraps more than the guess: its last line was cut off. The
// label's own height at its fixed width holds every line.
void setWrappedText(QLabel* l, const QString& text) {
    // The text goes in first, because heightForWidth() measures what the label holds at that
    // moment.
    l->setText(text);
    l->setMinimumHeight(l->heightForWidth(kTextWidth));
}

// A caption in column 0 and its widget across the other columns.
void row(QGridLayout* grid, int at, QWidget* caption, QWidget* widget) {
    // The grid has no spacing of its own, so the gaps come from the cells: 12 px at the outer
    // edges, and the caption's 3 px on its right as the whole gap before the widget.
    placeInGrid(grid, caption, at, 0, CellSpacing{kOuterX, kRowY, kRowY, kRowY}, Qt::AlignLeft);
    placeInGrid(grid, widget, at, 1, CellSpacing{0, kOuterX, kRowY, kRowY}, Qt::AlignLeft,
                CellSpan{1, 2});
}

// A widget across the whole width.
void across(QGridLayout* grid, int at, QWidget* widget, int above = kRowY, int below = kRowY) {
    placeInGrid(grid, widget, at, 0, CellSpacing{kOuterX, kOuterX, above, below}, Qt::AlignLeft,
                CellSpan{1, 3});
}

// Widgets side by side in one strip.
QWidget* strip(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget(parent);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        // Callers create these widgets with the window as parent; from here on they belong to the
        // holder and are shown, hidden and deleted with it.
        w->setParent(holder);
        h->addWidget(w);
    }
    // Takes up the spare width, so the widgets stay packed at the left.
    h->addStretch(1);
    return holder;
}

}  // namespace

FindStationWindow::FindStationWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), workerEnd_(std::make_shared<WorkerEnd>()) {
    setWindowTitle(kFindStationTitle);
    // Not modal: the traffic monitor shows the probes while the search runs.
    setAttribute(Qt::WA_DeleteOnClose);
    // One gate serves all searches of this window. stopSearch() uses it without a null check, so
    // it has to exist from here until the destructor has run.
    gate_ = PostGate::create(this);
    workerEnd_->set();  // no search yet

    // Sized by its content, which grows with a search's answer; inside the screen it scrolls.
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // The next free row. Both builders take it by reference and advance it, so a row added in one
    // place pushes the later ones down without renumbering.
    int at = 0;
    auto* caption = new QLabel(kFindStationTitle, this);
    caption->setFont(fontTitle());
    across(grid, at++, caption, kSectionY);
    across(grid, at++, label(this, kHint, true));
    buildSettings(grid, at);
    buildRun(grid, at);
    scrollInsideScreen(*this, content);

    // These calls need both builders to have run: filling the port box fires its text signal,
    // which runs setSearching(), and that touches the buttons made in buildRun().
    refreshPorts();
    updateSweepTexts();
    setSearching(false);
}

// A window deleted without being closed never passes through done(), so the search is stopped here
// too. After a normal close this is a second stopSearch().
FindStationWindow::~FindStationWindow() {
    stopSearch();
}

void FindStationWindow::buildSettings(QGridLayout* grid, int& at) {
    portBox_ = new QComboBox(this);
    // Editable: a device the list misses (a pseudo-terminal, say) can be typed in.
    portBox_->setEditable(true);
    // By default, Enter on typed text would add it to the box as an item, although ports_ knows
    // nothing of it.
    portBox_->setInsertPolicy(QComboBox::NoInsert);
    portBox_->lineEdit()->setPlaceholderText(kTypedPortHint);
    portBox_->setFixedWidth(kPortBoxWidth);
    // Passing the current state back in changes no mode; it only re-evaluates the buttons, so that
    // Start goes dead when the box is emptied and comes alive with the first character typed.
    connect(portBox_, &QComboBox::editTextChanged, this, [this] { setSearching(searching_); });
    refreshButton_ = makeButton(this, QStringLiteral("Refresh"), [this] { refreshPorts(); });
    row(grid, at++, label(this, QStringLiteral("Serial port:")),
        strip(this, {portBox_, refreshButton_}));
    leftOutLabel_ = label(this, {}, true);
    setTextColor(leftOutLabel_, kGray);
    across(grid, at++, leftOutLabel_);

    firstBaud_ = makeOptionMenu(this, baudTexts(), defaultBaudText(), kMenuWidth);
    firstFrame_ = makeOptionMenu(this, frameTexts(), defaultFrameText(), kMenuWidth);
    firstSlaveId_ = new QSpinBox(this);
    firstSlaveId_->setRange(modbus::kMinUnitId, modbus::kMaxUnitId);
    firstSlaveId_->setValue(station::kDefaultSlaveId);
    firstSlaveId_->setFixedWidth(kSlaveIdWidth);
    row(grid, at++, label(this, QStringLiteral("Try first:")),
        strip(this,
              {firstBaud_, firstFrame_, label(this, QStringLiteral("slave ID")), firstSlaveId_}));

    quick_ = new QRadioButton(this);
    thorough_ = new QRadioButton(this);
    quick_->setChecked(true);
    // The group keeps the two choices exclusive whatever parent the layout gives them.
    auto* sweep = new QButtonGroup(this);
    sweep->addButton(quick_);
    sweep->addButton(thorough_);
    row(grid, at++, label(this, QStringLiteral("Search:")), quick_);
    row(grid, at++, label(this, {}), thorough_);

    allowanceMs_ = new QSpinBox(this);
    // The range has to be set before the value: a new spin box accepts 0 to 99 and clamps anything
    // beyond that.
    allowanceMs_->setRange(kMinAllowanceMs, kMaxAllowanceMs);
    allowanceMs_->setValue(static_cast<int>(discovery::kDefaultAllowance.count() * kMsPerSecond));
    allowanceMs_->setSuffix(QStringLiteral(" ms"));
    row(grid, at++, label(this, QStringLiteral("Allowance:")),
        strip(this,
              {allowanceMs_, label(this, QStringLiteral("for the station to begin its answer"))}));

    // Each of these four inputs changes the probe order or the time it takes, so both sweep
    // captions are worked out again. The connections come after the initial values, so nothing
    // fires during construction; the constructor does the first update itself.
    const auto retime = [this] { updateSweepTexts(); };
    connect(allowanceMs_, &QSpinBox::valueChanged, this, retime);
    connect(firstBaud_, &QComboBox::currentTextChanged, this, retime);
    connect(firstFrame_, &QComboBox::currentTextChanged, this, retime);
    connect(firstSlaveId_, &QSpinBox::valueChanged, this, retime);
}

void FindStationWindow::buildRun(QGridLayout* grid, int& at) {
    startButton_ = makeButton(this, QStringLiteral("Start"), [this] { start(); });
    // Their colours follow whether they can be used (setSearching).
    cancelButton_ = makeButton(this, QStringLiteral("Cancel"), [this] { cancel(); });
    fitDialogButton(startButton_);
    fitDialogButton(cancelButton_);
    across(grid, at++, strip(this, {startButton_, cancelButton_}), kSectionY);

    progressBar_ = new QProgressBar(this);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(kTextWidth);
    // A range of 0 to 0 would make Qt show a busy animation; 0 to 1 at value 0 is an empty, idle
    // bar.
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    across(grid, at++, progressBar_);
    probeLabel_ = label(this, {});
    across(grid, at++, probeLabel_);
    timeLeftLabel_ = label(this, {});
    across(grid, at++, timeLeftLabel_);
    resultLabel_ = label(this, {}, true);
    resultLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    across(grid, at++, resultLabel_, kSectionY);
    noteLabel_ = label(this, {}, true);
    noteLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(noteLabel_, kGray);
    noteLabel_->hide();
    across(grid, at++, noteLabel_);

    useButton_ = makeButton(this, kUseTheseSettings, [this] { useSettings(); });
    fitDialogButton(useButton_);
    auto* close = makeButton(this, QStringLiteral("Close"), [this] { this->close(); });
    fitDialogButton(close);
    across(grid, at++, strip(this, {useButton_, close}), kSectionY, kSectionY);
}

void FindStationWindow::refreshPorts() {
    if (searching_) return;  // the search holds its port: it would be left out as in use
    ports_ = enumerateUsablePorts(ctx_.portLister);
    portBox_->clear();
    // The box shows descriptions, while device_ is checked against portsCom; choosePort() turns
    // the box's text back into a device when a search starts.
    portBox_->addItems(ports_.portsDesc);
    QStringList reasons;
    for (const LeftOutPort& port : ports_.leftOut)
        reasons.push_back(leftOutLogLine(port));
    // The general message goes above the reasons for the single ports.
    if (ports_.empty()) reasons.push_front(QStringLiteral("No serial port can be opened."));
    leftOutLabel_->setText(reasons.join(QLatin1Char('\n')));
    leftOutLabel_->setVisible(!reasons.isEmpty());
    // The new list can change both whether a port is named and whether the last find's device is
    // still offered, so the buttons are evaluated again.
    setSearching(searching_);
}

// Tests only that there is text other than blanks, which is enough to enable Start. Whether the
// port can be used is decided by choosePort() in start().
bool FindStationWindow::portNamed() const {
    return !portBox_->currentText().trimmed().isEmpty();
}

discovery::Probe FindStationWindow::typedFirst() const {
    return discovery::Probe{
        {firstBaud_->currentText().toInt(), firstFrame_->currentText().toStdString()},
        firstSlaveId_->value()};
}

Seconds FindStationWindow::allowance() const {
    // Dividing by a double keeps the fraction: 250 ms becomes 0.25 s.
    return Seconds(allowanceMs_->value() / kMsPerSecond);
}

void FindStationWindow::updateSweepTexts() {
    const auto worst = [this](discovery::Sweep sweep) {
        // This is the same call start() makes, so the time shown belongs to the very order a
        // search with these inputs would try.
        const std::vector<discovery::Probe> order = discovery::probeOrder(typedFirst(), sweep);
        return qtext(discovery::timeLeftText(discovery::floorOf(order, allowance())));
    };
    quick_->setText(QStringLiteral("Quick: the likely slave IDs %1 (at most %2)")
                        .arg(qtext(discovery::likelyUnitsText()), worst(discovery::Sweep::Quick)));
    thorough_->setText(QString::fromUtf8("Thorough: then every slave ID 1\u2013255 (at most %1)")
                           .arg(worst(discovery::Sweep::Thorough)));
}

void FindStationWindow::setSearching(bool on) {
    searching_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{
             portBox_, firstBaud_, firstFrame_, firstSlaveId_, quick_, thorough_, allowanceMs_})
        w->setEnabled(!on);
    setButtonActive(refreshButton_, !on, kThemeBlue, kThemeBlueHover);
    setButtonActive(startButton_, !on && portNamed(), kThemeBlue, kThemeBlueHover);
    setButtonActive(cancelButton_, on, kCancelRed, kCancelRedHover);
    // device_ is the port of the last search, whatever the box names now. A find on a typed
    // device, or on one that a later Refresh no longer lists, leaves this button dead;
    // useSettings() repeats the three conditions for callers that do not come through the button.
    setButtonActive(useButton_, !on && found_.has_value() && ports_.portsCom.contains(device_),
                    kConnectColor, kConnectHover);
}

void FindStationWindow::start() {
    // A second search would replace cancel_, and the first worker could then no longer be
    // cancelled.
    if (searching_) return;
    const PortChoice port = choosePort(ports_, portBox_->currentText());
    // A refused port returns before any state changes, so an earlier find and its device_ still
    // belong together.
    if (!port.usable()) {
        ctx_.popups.showPopup(this, QStringLiteral("Error"), *port.refusal);
        return;
    }
    device_ = port.device;
    const discovery::Sweep sweep =
        thorough_->isChecked() ? discovery::Sweep::Thorough : discovery::Sweep::Quick;
    order_ = discovery::probeOrder(typedFirst(), sweep);
    found_.reset();
    // Both objects are new for each search: a cancel raised for an earlier search cannot end this
    // one, and a workerEnd() handed out before still refers to the search it was taken from.
    cancel_ = std::make_shared<modbus::WakeSignal>();
    workerEnd_ = std::make_shared<WorkerEnd>();
    progressBar_->setRange(0, static_cast<int>(order_.size()));
    progressBar_->setValue(0);
    resultLabel_->clear();
    noteLabel_->hide();
    setSearching(true);
    searchTime_.start();

    // The worker shares the probe order, the cancel, the gate and its end marker; it reaches
    // the window solely through closures the gate delivers while the window is up.
    std::thread worker([order = order_, allowance = allowance(), device = device_.toStdString(),
                        cancel = cancel_, gate = gate_, end = workerEnd_, window = this] {
        const discovery::Outcome outcome =
            discovery::runDiscovery(order, allowance, discovery::serialProbeClients(device, cancel),
                                    *cancel, [&gate, window](const discovery::Progress& p) {
                                        // The progress is captured by copy, because the closure
                                        // runs later on the GUI thread, when the reference is no
                                        // longer valid.
                                        gate->post([window, p] { window->showProgress(p); });
                                    });
        gate->post([window, outcome] { window->finish(outcome); });
        // Comes last: the probe clients were released at the end of the runDiscovery() statement
        // and the outcome has been posted, so whoever waits for the end finds both done.
        end->set();
    });
    worker.detach();  // never keeps the program alive
}

void FindStationWindow::showProgress(const discovery::Progress& p) {
    // The index counts from 0, so the bar shows the probes already behind: during the third of 40
    // it stands at 2 while the label says "3 of 40".
    progressBar_->setValue(static_cast<int>(p.index));
    probeLabel_->setText(QStringLiteral("Trying %1 (%2 of %3)")
                             .arg(qtext(discovery::probeText(p.probe)))
                             .arg(p.index + 1)
                             .arg(p.total));
    timeLeftLabel_->setText(
        QStringLiteral("At most %1 left").arg(qtext(discovery::timeLeftText(p.timeLeft))));
}

void FindStationWindow::finish(const discovery::Outcome& outcome) {
    found_ = outcome.found;
    timeLeftLabel_->clear();
    // A find can come early, so the bar jumps to full; after a cancel it stays where the search
    // stopped.
    if (!outcome.cancelled) progressBar_->setValue(progressBar_->maximum());
    // For example, 12 probes in 3420 ms give "12 probes in 3.4 s"; each branch below completes the
    // sentence.
    const QString spent =
        QStringLiteral("%1 %2 in %3 s")
            .arg(outcome.probes)
            .arg(outcome.probes == 1 ? QStringLiteral("probe") : QStringLiteral("probes"))
            .arg(static_cast<double>(searchTime_.elapsed()) / kMsPerSecond, 0, 'f', 1);
    if (found_) {
        probeLabel_->setText(spent + QStringLiteral(", the last one confirmed by a second read."));
        setWrappedText(resultLabel_, qtext(discovery::foundText(*found_)));
        resultLabel_->setFont(fontBold());
        setTextColor(resultLabel_, kFoundColor);
        if (!ports_.portsCom.contains(device_)) {
            // The connection dialog offers only the ports the system lists.
            setWrappedText(
                noteLabel_,
                QStringLiteral("The connection dialog lists only the ports the system reports, "
                               "so it cannot take %1. From a shell: nivo-cli --serial %1 --baud %2 "
                               "--frame %3 --unit %4 read")
                    .arg(device_)
                    .arg(found_->line.baud)
                    .arg(qtext(found_->line.frame))
                    .arg(found_->unit));
            noteLabel_->show();
        }
    } else {
        probeLabel_->setText(spent + QLatin1Char('.'));
        QString text = qtext(discovery::triedText(device_.toStdString(), order_, outcome));
        // The hint makes sense only after a quick search that ran to its end on a working port.
        // The radio button still tells which sweep that was, because the choice stays disabled
        // until setSearching(false) below.
        if (!outcome.cancelled && quick_->isChecked() && !outcome.portFailed())
            text += QStringLiteral("\nA thorough search tries every slave ID at every setting.");
        setWrappedText(resultLabel_, text);
        // An earlier find may have left this label bold and coloured, so both are put back.
        resultLabel_->setFont(fontNorm());
        setTextColor(resultLabel_, palette().color(QPalette::WindowText));
    }
    // Has to follow the assignment of found_, which decides whether the settings can be used.
    setSearching(false);
}

// Only raises the signal; searching_ stays true and the inputs stay locked until the worker's
// outcome arrives in finish(). Before the first start() there is no signal to raise.
void FindStationWindow::cancel() {
    if (cancel_) cancel_->raise();
}

void FindStationWindow::useSettings() {
    if (!found_ || searching_ || !ports_.portsCom.contains(device_)) return;
    const ConnectionPreset preset{device_, found_->line.baud, qtext(found_->line.frame),
                                  found_->unit};
    // The handler and the preset are copied out before close(), since the window deletes itself on
    // closing and the delayed call must not reach into its members. The main window is the timer's
    // context, so the call is dropped if that goes first.
    const std::function<void(const ConnectionPreset&)> handler = onUse_;
    QWidget* mainWindow = &ctx_.window;
    close();
    // After this window has gone: the handler opens the connection dialog, which waits modally.
    if (handler) QTimer::singleShot(0, mainWindow, [handler, preset] { handler(preset); });
}

// The cancel ends the worker's probing and the closed gate drops what it still posts, so finish()
// does not run for a search stopped this way. Nothing here opens the gate again.
void FindStationWindow::stopSearch() {
    cancel();
    gate_->close();
}

void FindStationWindow::done(int result) {
    // Stopped before the base call, which hides the window and emits finished(), so no progress
    // arrives during or after that.
    stopSearch();
    QDialog::done(result);
}

}  // namespace nivo
