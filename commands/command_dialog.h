#pragma once
// The command progress dialog: a modal window that shows a spinner with "Cancel" while a command
// worker runs and then turns in place into the result view. It learns of the worker's end by a
// done-check every 100 ms, scheduled on the main window.
//
// Closing the dialog with the window manager (or Escape) during a run counts as "Cancel": the
// worker stops at its next test of the cancel signal, the spinner and the done-check stop
// without touching the closed dialog, and no result view appears. The dialog deletes itself
// when closed.
//
// A cancel can come too late: the write may already be on the wire. When the station
// acknowledges it, the view still says "Cancelled" but says the command is in effect, and the
// log records it, also when the acknowledgement comes after the view or the dialog is gone.
// Thread: GUI thread only.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "commands/dialog_texts.h"
#include "device/command_run_state.h"
#include "device/log_line.h"

class QVBoxLayout;

namespace nivo {

class CommandDialog : public QDialog {
    Q_OBJECT
public:
    enum class Phase { Running, Result, ClosedDuringRun };

    // Modal over `main_window`, with the running title; nothing is shown yet.
    CommandDialog(QWidget* main_window, const DialogTexts& texts, const QString& command_name,
                  CommandRunState run, LogLine log);
    // A dialog that goes away with its window ends the run: the worker stops at its next check.
    ~CommandDialog() override;

    void showSpinnerView();
    // Schedules the done-check 100 ms from now on the main window.
    void scheduleDoneCheck();
    void doneCheck();
    // "Cancel": returns at once; the next done-check ends the run.
    void on_cancel();
    // The station's acknowledgement arrived after the "Cancelled" view was built: show it again
    // with the message that says so.
    void showLateAcknowledgement();

    [[nodiscard]] Phase phase() const { return phase_; }
    [[nodiscard]] bool animRunning() const { return anim_running_; }
    [[nodiscard]] bool cancelClicked() const { return cancel_clicked_; }
    [[nodiscard]] const CommandRunState& run() const { return run_; }

    // Widgets of the view on show; null where that view has none.
    [[nodiscard]] QLabel* captionLabel() const { return caption_label_; }
    [[nodiscard]] QLabel* nameLabel() const { return name_label_; }
    [[nodiscard]] QLabel* spinnerLabel() const { return spinner_label_; }
    [[nodiscard]] QPushButton* cancelButton() const { return btn_cancel_; }
    [[nodiscard]] QLabel* iconLabel() const { return icon_label_; }
    [[nodiscard]] QLabel* titleLabel() const { return title_label_; }
    [[nodiscard]] QLabel* messageLabel() const { return message_label_; }
    [[nodiscard]] QPushButton* okButton() const { return btn_ok_; }

signals:
    // The result view is on show with this title.
    void resultShown(const QString& title);
    // The window was closed while the command still ran; this counts as "Cancel".
    void closedDuringRun();

public slots:
    // Window manager close and Escape both end up here.
    void reject() override;

private:
    QVBoxLayout* clearBody();
    void spinnerStep();
    void showResultView();
    void buildResultView();
    // After a cancel: logs the acknowledgement if the station gave one, now or while the
    // worker still runs.
    void watchForAcknowledgement();

    DialogTexts texts_;
    QString command_name_;
    CommandRunState run_;
    LogLine log_;
    QPointer<QWidget> main_window_;
    Phase phase_ = Phase::Running;
    bool anim_running_ = true;
    bool cancel_clicked_ = false;
    bool shown_acknowledged_ = false;  // the result view already says the command is in effect
    unsigned spinner_step_ = 0;

    QVBoxLayout* outer_ = nullptr;
    QPointer<QFrame> body_;
    QPointer<QLabel> caption_label_;
    QPointer<QLabel> name_label_;
    QPointer<QLabel> spinner_label_;
    QPointer<QPushButton> btn_cancel_;
    QPointer<QLabel> icon_label_;
    QPointer<QLabel> title_label_;
    QPointer<QLabel> message_label_;
    QPointer<QPushButton> btn_ok_;
};

}  // namespace nivo
