/*
 * Shows one station command while a worker runs it: first a spinner with Cancel, then the result
 * with OK, both built into the same replaceable body frame. The dialog and the worker meet only in
 * the run state: the dialog polls the result on a timer, raises the cancel signal and waits a
 * limited time for the worker's end. The phase decides what a late timer or a close may still do.
 * After a cancel or an early close, a separate watch keeps polling for an acknowledgement and can
 * outlive the dialog.
 */
#include "commands/command_dialog.h"
#include "core/commands/command_timing.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "commands/spinner.h"
#include "core/commands/result_rules.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSpinnerInterval{80};

constexpr int kBodyMarginX = 28;
constexpr int kBodyMarginY = 20;
constexpr int kCaptionWrapPx = 300;
constexpr int kNameWrapPx = 300;
constexpr int kMessageWrapPx = 320;
constexpr int kSpinnerFontPt = 28;
constexpr int kIconFontPt = 28;

const QColor kCancelColor = paletteColor(palette::kCommandCancelRed);
const QColor kCancelHover = paletteColor(palette::kCommandCancelRedHover);
const QColor kOkSuccessColor = paletteColor(palette::kGoGreen);
const QColor kOkSuccessHover = paletteColor(palette::kGoGreenHover);
const QColor kOkOtherColor{0x55, 0x55, 0x55};
const QColor kOkOtherHover{0x44, 0x44, 0x44};

// A label that wraps its text once it is wider than `wrapPx`, and is as narrow as its text
// otherwise.
QLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font, int wrapPx = 0) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    // The text is measured as one line. At a limit of 300, a 350 px text wraps in a label fixed at
    // 300 px, while a 200 px text keeps its own width; a limit of 0 turns wrapping off.
    if (wrapPx > 0 && QFontMetrics(font).horizontalAdvance(text) > wrapPx) {
        label->setWordWrap(true);
        label->setFixedWidth(wrapPx);
    }
    return label;
}

// Follows a cancelled run until its worker ends, so that an acknowledgement the station sends
// after the cancel is logged even when the dialog is gone. Runs on the main window's timers.
struct AcknowledgementWatch {
    CommandRunState run;
    LogLine log;
    QString commandName;
    // Becomes null when the dialog is deleted, so the watch can go on logging without it.
    QPointer<CommandDialog> dialog;
};

// One poll of the watch. An acknowledgement is logged once and ends it; otherwise the poll arms
// the next one, until the worker has ended or the main window is gone.
void checkAcknowledgement(const QPointer<QWidget>& context, const AcknowledgementWatch& watch) {
    if (watch.run.result->snapshot().acknowledged) {
        watch.log(acknowledgedBeforeCancelLine(watch.commandName));
        if (watch.dialog) watch.dialog->showLateAcknowledgement();
        return;
    }
    // The worker writes nothing more once it has ended.
    if (watch.run.workerEnd->isSet() || !context) return;
    QTimer::singleShot(kDoneCheckInterval, context.data(),
                       [context, watch] { checkAcknowledgement(context, watch); });
}

// Stacks `w` centred, with `above` and `below` pixels of space.
void stack(QVBoxLayout* layout, QWidget* w, int above, int below) {
    // The layout's own spacing is 0, so neighbouring gaps add up: 6 below the name and 6 above the
    // spinner make 12 px.
    if (above > 0) layout->addSpacing(above);
    layout->addWidget(w, 0, Qt::AlignHCenter);
    if (below > 0) layout->addSpacing(below);
}

}  // namespace

// Only prepares the window: the body stays empty and nothing is polled until showSpinnerView and
// scheduleDoneCheck are called.
CommandDialog::CommandDialog(QWidget* mainWindow, const DialogTexts& texts,
                             const QString& commandName, CommandRunState run, LogLine log)
    : QDialog(mainWindow),
      texts_(texts),
      commandName_(commandName),
      run_(std::move(run)),
      log_(std::move(log)),
      mainWindow_(mainWindow) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(texts_.runningTitle);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(kBodyMarginX, kBodyMarginY, kBodyMarginX, kBodyMarginY);
    // Fixed to its content: the window can't be resized.
    outer_->setSizeConstraint(QLayout::SetFixedSize);
}

CommandDialog::~CommandDialog() {
    // Covers a dialog destroyed without being closed, for example together with its parent.
    // Setting the signal again does no harm, as it has no way back to unset.
    run_.cancel->set();
}

QVBoxLayout* CommandDialog::clearBody() {
    // Deleting the frame takes its labels and buttons with it and removes it from the outer
    // layout, so pointers to the old view's widgets must not be used afterwards.
    delete body_;
    body_ = makePlainFrame(this);
    outer_->addWidget(body_);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void CommandDialog::showSpinnerView() {
    QVBoxLayout* layout = clearBody();
    captionLabel_ = makeLabel(body_, texts_.caption, fontNorm(), kCaptionWrapPx);
    stack(layout, captionLabel_, 0, 4);
    nameLabel_ = makeLabel(body_, commandName_, fontBold(), texts_.wrapName ? kNameWrapPx : 0);
    stack(layout, nameLabel_, 0, 6);
    spinnerLabel_ = makeLabel(body_, spinnerFrame(0), courier(kSpinnerFontPt));
    stack(layout, spinnerLabel_, 6, 6);
    cancelButton_ = makeButton(
        body_, QStringLiteral("Cancel"), [this] { onCancel(); }, 0,
        ButtonOptions{kCancelColor, kCancelHover, {}, {}, {}});
    fitDialogButton(cancelButton_);
    stack(layout, cancelButton_, 8, 0);
    QTimer::singleShot(kSpinnerInterval, this, [this] { spinnerStep(); });
}

void CommandDialog::spinnerStep() {
    // No timer object needs stopping: once the flag is cleared, the pending shot returns here and
    // arms no other.
    if (!animRunning_ || !spinnerLabel_) return;
    spinnerLabel_->setText(spinnerFrame(spinnerStep_));
    ++spinnerStep_;
    QTimer::singleShot(kSpinnerInterval, this, [this] { spinnerStep(); });
}

// Leaves the view as it is, and the next done check brings up the result. Rebuilding the body here
// would delete the Cancel button while its own click is being handled.
void CommandDialog::onCancel() {
    cancelClicked_ = true;
    run_.cancel->set();
}

void CommandDialog::scheduleDoneCheck() {
    if (!mainWindow_) return;
    // On the main window as its context; the guarded pointer keeps a deleted dialog untouched.
    QTimer::singleShot(kDoneCheckInterval, mainWindow_.data(),
                       [self = QPointer<CommandDialog>(this)] {
                           if (self) self->doneCheck();
                       });
}

void CommandDialog::doneCheck() {
    // A dialog closed during the run is waiting for its deletion: leave it alone.
    if (phase_ != Phase::Running) return;
    // A cancel ends the polling even though the worker has no final result yet.
    if (!run_.result->done() && !cancelClicked_) {
        scheduleDoneCheck();
        return;
    }
    animRunning_ = false;
    // Must come before the wait: a worker between attempts sees the signal and ends, where
    // otherwise it could use up the whole limit. The wait blocks the window's thread, hence the
    // limit.
    run_.cancel->set();
    // A worker still inside a request goes on in the background after the limit.
    (void)run_.workerEnd->waitFor(kWorkerWaitLimit);
    showResultView();
}

void CommandDialog::showResultView() {
    buildResultView();
    // The worker may still be inside a request after a cancel, so its acknowledgement can come
    // later than this view. A result already marked as a timeout is not watched.
    if (cancelClicked_ && !run_.result->snapshot().timeout) watchForAcknowledgement();
    emit resultShown(titleLabel()->text());
}

void CommandDialog::showLateAcknowledgement() {
    // Rebuilds only a result view that was drawn without the acknowledgement. A dialog closed
    // during the run is in another phase and stays untouched.
    if (phase_ == Phase::Result && !shownAcknowledged_) buildResultView();
}

void CommandDialog::watchForAcknowledgement() {
    checkAcknowledgement(mainWindow_, {run_, log_, commandName_, this});
}

void CommandDialog::buildResultView() {
    // One snapshot feeds both the view and shownAcknowledged_, so the two agree even if the worker
    // writes in between.
    const CommandResult::Fields f = run_.result->snapshot();
    const ResultView view = chooseResultView(f, cancelClicked_);
    // From here a leftover done check returns at once, and closing the dialog no longer counts as
    // a cancel.
    phase_ = Phase::Result;
    shownAcknowledged_ = f.acknowledged;
    setWindowTitle(view.title);

    QVBoxLayout* layout = clearBody();
    iconLabel_ = makeLabel(body_, view.icon, helvetica(kIconFontPt));
    stack(layout, iconLabel_, 0, 4);
    titleLabel_ = makeLabel(body_, view.title, fontBold());
    stack(layout, titleLabel_, 0, 4);
    messageLabel_ = makeLabel(body_, view.message, fontNorm(), kMessageWrapPx);
    stack(layout, messageLabel_, 0, 12);
    okButton_ = makeButton(
        body_, QStringLiteral("OK"), [this] { accept(); }, 0,
        ButtonOptions{view.success ? kOkSuccessColor : kOkOtherColor,
                      view.success ? kOkSuccessHover : kOkOtherHover,
                      {},
                      {},
                      {}});
    fitDialogButton(okButton_);
    stack(layout, okButton_, 0, 0);
}

void CommandDialog::reject() {
    if (phase_ == Phase::Running) {
        // The phase changes first, so that a pending done check and an acknowledgement found at
        // once by the watch both leave the closing dialog alone. No result view appears on this
        // path; closedDuringRun tells the listeners instead.
        phase_ = Phase::ClosedDuringRun;
        animRunning_ = false;
        cancelClicked_ = true;
        run_.cancel->set();
        watchForAcknowledgement();
        emit closedDuringRun();
    }
    QDialog::reject();
}

}  // namespace nivo
