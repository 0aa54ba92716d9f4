#include "commands/command_run.h"

#include "commands/command_dialog.h"
#include "core/commands/command_run_state.h"

namespace nivo {

CommandDialog* startCommandRun(QWidget* mainWindow, const DialogTexts& texts,
                               const QString& commandName, LogLine log, WorkerBody body) {
    CommandRunState run;
    auto* dialog = new CommandDialog(mainWindow, texts, commandName, run, log);
    dialog->showSpinnerView();
    dialog->show();
    // The dialog shows "Unknown" for a run that ended without a result; the log says why.
    startWorker(run, std::move(body), [log = std::move(log)](const WorkerError& error) {
        log(QString::fromStdString(workerErrorLine(error)));
    });
    dialog->scheduleDoneCheck();
    return dialog;
}

}  // namespace nivo
