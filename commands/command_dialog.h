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
#include "core/commands/command_run_state.h"
#include "core/log_line.h"

class QVBoxLayout;

namespace nivo {

class CommandDialog : public QDialog {
    Q_OBJECT
public:
    enum class Phase { Running, Result, ClosedDuringRun };

    // Modal over `mainWindow`, with the running title; nothing is shown yet.
    CommandDialog(QWidget* mainWindow, const DialogTexts& texts, const QString& commandName,
                  CommandRunState run, LogLine log);
    // A dialog that goes away with its window ends the run: the worker stops at its next check.
    ~CommandDialog() override;

    void showSpinnerView();
    // Schedules the done-check 100 ms from now on the main window.
    void scheduleDoneCheck();
    void doneCheck();
    // "Cancel": returns at once; the next done-check ends the run.
    void onCancel();
    // The station's acknowledgement arrived after the "Cancelled" view was built: show it again
    // with the message that says so.
    void showLateAcknowledgement();

    [[nodiscard]] Phase phase() const { return phase_; }
    [[nodiscard]] bool animRunning() const { return animRunning_; }
    [[nodiscard]] bool cancelClicked() const { return cancelClicked_; }
    [[nodiscard]] const CommandRunState& run() const { return run_; }

    // Widgets of the view on show; null where that view has none.
    [[nodiscard]] QLabel* captionLabel() const { return captionLabel_; }
    [[nodiscard]] QLabel* nameLabel() const { return nameLabel_; }
    [[nodiscard]] QLabel* spinnerLabel() const { return spinnerLabel_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QLabel* iconLabel() const { return iconLabel_; }
    [[nodiscard]] QLabel* titleLabel() const { return titleLabel_; }
    [[nodiscard]] QLabel* messageLabel() const { return messageLabel_; }
    [[nodiscard]] QPushButton* okButton() const { return okButton_; }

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
    QString commandName_;
    CommandRunState run_;
    LogLine log_;
    QPointer<QWidget> mainWindow_;
    Phase phase_ = Phase::Running;
    bool animRunning_ = true;
    bool cancelClicked_ = false;
    bool shownAcknowledged_ = false;  // the result view already says the command is in effect
    unsigned spinnerStep_ = 0;

    QVBoxLayout* outer_ = nullptr;
    QPointer<QFrame> body_;
    QPointer<QLabel> captionLabel_;
    QPointer<QLabel> nameLabel_;
    QPointer<QLabel> spinnerLabel_;
    QPointer<QPushButton> cancelButton_;
    QPointer<QLabel> iconLabel_;
    QPointer<QLabel> titleLabel_;
    QPointer<QLabel> messageLabel_;
    QPointer<QPushButton> okButton_;
};

}  // namespace nivo
