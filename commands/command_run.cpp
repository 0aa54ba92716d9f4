#include "commands/command_run.h"

#include <thread>

#include "commands/command_dialog.h"
#include "core/commands/command_run_state.h"

namespace nivo {

CommandDialog* startCommandRun(QWidget* mainWindow, const DialogTexts& texts,
                               const QString& commandName, LogLine log, WorkerBody body) {
    CommandRunState run;
    auto* dialog = new CommandDialog(mainWindow, texts, commandName, run, std::move(log));
    dialog->showSpinnerView();
    dialog->show();

    // Detached: a worker inside a request never keeps the program alive. It owns shares of the
    // record, the cancel signal and its end marker.
    std::thread([run, body = std::move(body)] {
        try {
            body(*run.result, *run.cancel);
        } catch (...) {
            // Nothing to report it with; the dialog shows "Unknown" for an empty result.
        }
        run.result->finish();  // no-op when the body finished its run itself
        run.workerEnd->set();
    }).detach();

    dialog->scheduleDoneCheck();
    return dialog;
}

}  // namespace nivo
