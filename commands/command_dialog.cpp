#include "commands/command_dialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "commands/spinner.h"
#include "device/result_rules.h"
#include "ui/widgets.h"

namespace nivo {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kDoneCheckInterval{100};
constexpr milliseconds kSpinnerInterval{80};
// How long the done-check blocks the GUI thread for a worker still inside an attempt.
constexpr milliseconds kWorkerWaitLimit{2000};

constexpr int kBodyMarginX = 28;
constexpr int kBodyMarginY = 20;
constexpr int kCaptionWrapPx = 300;
constexpr int kNameWrapPx = 300;
constexpr int kMessageWrapPx = 320;
constexpr int kSpinnerFontPt = 28;
constexpr int kIconFontPt = 28;

const QColor kCancelColor{0xcc, 0x33, 0x33};
const QColor kCancelHover{0xa3, 0x29, 0x29};
const QColor kOkSuccessColor{0x2e, 0x7d, 0x32};
const QColor kOkSuccessHover{0x1b, 0x5e, 0x20};
const QColor kOkOtherColor{0x55, 0x55, 0x55};
const QColor kOkOtherHover{0x44, 0x44, 0x44};

// A label that wraps its text once it is wider than `wrap_px`, and is as narrow as its text
// otherwise.
QLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font, int wrap_px = 0) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    if (wrap_px > 0 && QFontMetrics(font).horizontalAdvance(text) > wrap_px) {
        label->setWordWrap(true);
        label->setFixedWidth(wrap_px);
    }
    return label;
}

// Follows a cancelled run until its worker ends, so that an acknowledgement the station sends
// after the cancel is logged even when the dialog is gone. Runs on the main window's timers.
struct AcknowledgementWatch {
    CommandRunState run;
    LogLine log;
    QString command_name;
    QPointer<CommandDialog> dialog;
};

void checkAcknowledgement(const QPointer<QWidget>& context, const AcknowledgementWatch& watch) {
    if (watch.run.result->snapshot().acknowledged) {
        watch.log(acknowledgedBeforeCancelLine(watch.command_name));
        if (watch.dialog) watch.dialog->showLateAcknowledgement();
        return;
    }
    // The worker writes nothing more once it has ended.
    if (watch.run.worker_end->ended() || !context) return;
    QTimer::singleShot(kDoneCheckInterval, context.data(),
                       [context, watch] { checkAcknowledgement(context, watch); });
}

// Stacks `w` centred, with `above` and `below` pixels of space.
void stack(QVBoxLayout* layout, QWidget* w, int above, int below) {
    if (above > 0) layout->addSpacing(above);
    layout->addWidget(w, 0, Qt::AlignHCenter);
    if (below > 0) layout->addSpacing(below);
}

}  // namespace

CommandDialog::CommandDialog(QWidget* main_window, const DialogTexts& texts,
                             const QString& command_name, CommandRunState run, LogLine log)
    : QDialog(main_window),
      texts_(texts),
      command_name_(command_name),
      run_(std::move(run)),
      log_(std::move(log)),
      main_window_(main_window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(texts_.running_title);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(kBodyMarginX, kBodyMarginY, kBodyMarginX, kBodyMarginY);
    // Fixed to its content: the window can't be resized.
    outer_->setSizeConstraint(QLayout::SetFixedSize);
}

CommandDialog::~CommandDialog() {
    run_.cancel->set();
}

QVBoxLayout* CommandDialog::clearBody() {
    delete body_;
    body_ = make_plain_frame(this);
    outer_->addWidget(body_);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void CommandDialog::showSpinnerView() {
    QVBoxLayout* layout = clearBody();
    caption_label_ = makeLabel(body_, texts_.caption, FONT_NORM(), kCaptionWrapPx);
    stack(layout, caption_label_, 0, 4);
    name_label_ = makeLabel(body_, command_name_, FONT_BOLD(), texts_.wrap_name ? kNameWrapPx : 0);
    stack(layout, name_label_, 0, 6);
    spinner_label_ = makeLabel(body_, spinnerFrame(0), courier(kSpinnerFontPt));
    stack(layout, spinner_label_, 6, 6);
    btn_cancel_ = make_button(
        body_, QStringLiteral("Cancel"), [this] { on_cancel(); }, 0,
        ButtonOptions{kCancelColor, kCancelHover, {}, {}, {}});
    fitDialogButton(btn_cancel_);
    stack(layout, btn_cancel_, 8, 0);
    QTimer::singleShot(kSpinnerInterval, this, [this] { spinnerStep(); });
}

void CommandDialog::spinnerStep() {
    if (!anim_running_ || !spinner_label_) return;
    spinner_label_->setText(spinnerFrame(spinner_step_));
    ++spinner_step_;
    QTimer::singleShot(kSpinnerInterval, this, [this] { spinnerStep(); });
}

void CommandDialog::on_cancel() {
    cancel_clicked_ = true;
    run_.cancel->set();
}

void CommandDialog::scheduleDoneCheck() {
    if (!main_window_) return;
    // On the main window as its context; the guarded pointer keeps a deleted dialog untouched.
    QTimer::singleShot(kDoneCheckInterval, main_window_.data(),
                       [self = QPointer<CommandDialog>(this)] {
                           if (self) self->doneCheck();
                       });
}

void CommandDialog::doneCheck() {
    // A dialog closed during the run is waiting for its deletion: leave it alone.
    if (phase_ != Phase::Running) return;
    if (!run_.result->done() && !cancel_clicked_) {
        scheduleDoneCheck();
        return;
    }
    anim_running_ = false;
    run_.cancel->set();
    // A worker still inside a request goes on in the background after the limit.
    (void)run_.worker_end->waitFor(kWorkerWaitLimit);
    showResultView();
}

void CommandDialog::showResultView() {
    buildResultView();
    if (cancel_clicked_ && !run_.result->snapshot().timeout) watchForAcknowledgement();
    emit resultShown(titleLabel()->text());
}

void CommandDialog::showLateAcknowledgement() {
    if (phase_ == Phase::Result && !shown_acknowledged_) buildResultView();
}

void CommandDialog::watchForAcknowledgement() {
    checkAcknowledgement(main_window_, {run_, log_, command_name_, this});
}

void CommandDialog::buildResultView() {
    const CommandResult::Fields f = run_.result->snapshot();
    const ResultView view =
        chooseResultView({f.timeout, cancel_clicked_, f.acknowledged, f.popup_title, f.popup_msg});
    phase_ = Phase::Result;
    shown_acknowledged_ = f.acknowledged;
    setWindowTitle(view.title);

    QVBoxLayout* layout = clearBody();
    icon_label_ = makeLabel(body_, view.icon, helvetica(kIconFontPt));
    stack(layout, icon_label_, 0, 4);
    title_label_ = makeLabel(body_, view.title, FONT_BOLD());
    stack(layout, title_label_, 0, 4);
    message_label_ = makeLabel(body_, view.message, FONT_NORM(), kMessageWrapPx);
    stack(layout, message_label_, 0, 12);
    btn_ok_ = make_button(
        body_, QStringLiteral("OK"), [this] { accept(); }, 0,
        ButtonOptions{view.success ? kOkSuccessColor : kOkOtherColor,
                      view.success ? kOkSuccessHover : kOkOtherHover,
                      {},
                      {},
                      {}});
    fitDialogButton(btn_ok_);
    stack(layout, btn_ok_, 0, 0);
}

void CommandDialog::reject() {
    if (phase_ == Phase::Running) {
        phase_ = Phase::ClosedDuringRun;
        anim_running_ = false;
        cancel_clicked_ = true;
        run_.cancel->set();
        watchForAcknowledgement();
        emit closedDuringRun();
    }
    QDialog::reject();
}

}  // namespace nivo
