#pragma once
// Starts one command run: the result record and cancel signal, the modal dialog with its
// spinner, a detached worker thread, and the first done-check.
// Thread: GUI thread only; `body` runs on the worker thread.
#include <QString>
#include <functional>
#include <memory>

#include "commands/dialog_texts.h"
#include "core/commands/worker_env.h"
#include "core/commands/worker_thread.h"
#include "core/log.h"
#include "core/log_line.h"
#include "ui/app_context.h"
#include "ui/log_sink.h"

class QWidget;

namespace nivo {

class CommandDialog;

// Log lines of a run go to the program's log.
[[nodiscard]] inline LogLine logLineTo(std::shared_ptr<Log> log) {
    return [log = std::move(log)](const QString& line) { log->write(line); };
}

// What a worker takes along from the application.
[[nodiscard]] inline WorkerEnv workerEnv(const AppContext& ctx) {
    return {ctx.link, ctx.log, ctx.clock};
}

// Returns the open dialog (it deletes itself when closed). `log` takes the lines the dialog
// itself writes, on the GUI thread, and the line of a worker that stopped on an error, on the
// worker's thread (the program's log takes lines from any thread).
CommandDialog* startCommandRun(QWidget* mainWindow, const DialogTexts& texts,
                               const QString& commandName, LogLine log, WorkerBody body);

}  // namespace nivo
