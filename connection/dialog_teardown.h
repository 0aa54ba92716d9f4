#pragma once
// Delayed callbacks on dialog windows, and the teardown that guarantees none of them ever runs on
// a dialog that is gone.
//
// Every delayed callback on a dialog goes through scheduleOnDialog(): the dialog is the timer's
// context, so a dialog destroyed any other way (its parent closing, the program ending) takes its
// pending callbacks with it; and each callback is recorded under the dialog so that
// safeDestroyDialog() can cancel it first, before the window is taken down.
// Thread: GUI thread only.
#include <chrono>
#include <cstdint>
#include <functional>

class QWidget;

namespace nivo {

using DialogCallbackId = uint64_t;

// Runs `fn` on the GUI thread after `delay`, unless the dialog is destroyed or the callback is
// cancelled first.
DialogCallbackId scheduleOnDialog(QWidget* dialog, std::chrono::milliseconds delay,
                                  std::function<void()> fn);

// Cancels every callback recorded on `dialog` that has not run yet.
void cancelDialogCallbacks(QWidget* dialog);

// Callbacks recorded on `dialog` that have neither run nor been cancelled.
[[nodiscard]] int pendingDialogCallbacks(const QWidget* dialog);

// Cancels the window's recorded callbacks, ends its input grab (modality, and any mouse or
// keyboard grab inside it) and destroys it at once: when this returns, the window and its
// children are gone.
//
// The window is deleted outright rather than with deleteLater(): code that runs after this (the
// connection dialog calls onConnected right after it) must find the dialog gone, and a dialog
// waiting for deletion could still receive events meanwhile. That is safe from a queued call or a
// timer callback whose context is the window (Qt forgets a receiver deleted during its own slot),
// from a test, and from inside the window's own exec(), which notices the deletion. It must not be
// called from inside an input-event handler of the window's widgets; the dialogs here deliver
// their button clicks queued for that reason.
void safeDestroyDialog(QWidget* window);

}  // namespace nivo
