/*
 * Shows how a slave ID scan is going and closes itself when the scan ends. The scan runs
 * elsewhere: its worker gets the gate and the cancel flag from the window, and showProbe() and
 * finish() put its reports on screen. finish() picks one of three endings, two of which leave the
 * text up for a while before the window is destroyed. stopListening(), shared by done() and the
 * destructor, cuts off the worker's posts and the pending delayed close.
 */
#include "connection/scan_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "connection/dialog_teardown.h"
#include "ui/post_gate.h"
#include "ui/widgets/grid_cell.h"
#include "ui/widgets/widgets.h"

namespace nivo {
namespace {

constexpr int kSideSpacing = 24;
constexpr int kProgressWidth = 320;

// One row of the stack: 24 px left and right, `above` and `below` as given, centred.
void stack(QGridLayout* grid, QWidget* widget, int row, int above, int below) {
    placeInGrid(grid, widget, row, 0, CellSpacing{kSideSpacing, kSideSpacing, above, below},
                Qt::AlignCenter);
}

}  // namespace

QString scanStatusStart(const QString& description) {
    return QStringLiteral("Scanning via %1...").arg(description);
}

QString scanAddressText(int address) {
    return QStringLiteral("Checking address: %1 / %2").arg(address).arg(scan::kLastAddress);
}

QString scanFoundText(int address) {
    return QString::fromUtf8("\u2705  Found NIVO slave at address %1!").arg(address);
}

ScanWindow::ScanWindow(QWidget* over, const QString& description, ScanCloseDelays delays)
    : QDialog(over), delays_(delays) {
    setWindowTitle(kScanTitle);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    gate_ = PostGate::create(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setSizeConstraint(QLayout::SetFixedSize);  // not resizable

    constexpr int kCaptionAbove = 16;
    constexpr int kCaptionBelow = 4;
    constexpr int kTextGap = 2;
    constexpr int kBarGap = 10;
    constexpr int kCancelAbove = 4;
    constexpr int kCancelBelow = 16;

    auto* caption = new QLabel(kScanCaption, this);
    caption->setFont(fontTitle());
    stack(grid, caption, 0, kCaptionAbove, kCaptionBelow);

    statusLabel_ = new QLabel(scanStatusStart(description), this);
    statusLabel_->setFont(fontNorm());
    stack(grid, statusLabel_, 1, kTextGap, kTextGap);

    addressLabel_ = new QLabel(kScanAddressStart, this);
    addressLabel_->setFont(fontNorm());
    stack(grid, addressLabel_, 2, kTextGap, kTextGap);

    progressBar_ = new QProgressBar(this);
    // The maximum is the last address, so showProbe() can use the address itself as the bar's
    // value.
    progressBar_->setRange(0, scan::kLastAddress);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(kProgressWidth);
    stack(grid, progressBar_, 3, kBarGap, kBarGap);

    ButtonOptions cancelColors;
    cancelColors.color = kCancelRed;
    cancelColors.hover = kCancelRedHover;
    cancelButton_ = makeButton(
        this, QStringLiteral("Cancel"), [this] { onCancel(); }, 0, cancelColors);
    fitDialogButton(cancelButton_);
    stack(grid, cancelButton_, 4, kCancelAbove, kCancelBelow);
}

// safeDestroyDialog() deletes the window without going through done(), so the destructor has to
// stop the scan itself. After an ordinary close it repeats the calls harmlessly.
ScanWindow::~ScanWindow() {
    stopListening();
}

void ScanWindow::stopListening() {
    cancel_->store(true, std::memory_order_release);
    gate_->close();
    cancelDialogCallbacks(this);
}

// Only sets the flag. The window stays up until the worker reports a cancelled outcome and
// finish() destroys it.
void ScanWindow::onCancel() {
    cancel_->store(true, std::memory_order_release);
}

void ScanWindow::done(int result) {
    stopListening();
    QDialog::done(result);
}

void ScanWindow::showProbe(int address) {
    addressLabel_->setText(scanAddressText(address));
    progressBar_->setValue(address);
}

void ScanWindow::finish(const scan::Outcome& outcome) {
    if (outcome.found) {
        const int address = *outcome.found;
        statusLabel_->setText(scanFoundText(address));
        addressLabel_->setText(kScanPopulating);
        progressBar_->setValue(progressBar_->maximum());
        cancelButton_->setEnabled(false);
        // The handler must leave the window alive, because the next line still uses it.
        if (onFound_) onFound_(address);
        // With the default delays the find stays readable for 2 s. If the user closes the window
        // sooner, stopListening() cancels this callback.
        scheduleOnDialog(this, delays_.found, [this] { safeDestroyDialog(this); });
        return;
    }
    if (!outcome.cancelled) {
        statusLabel_->setText(kScanNotFound);
        addressLabel_->setText(kScanNotFoundHint);
        scheduleOnDialog(this, delays_.notFound, [this] { safeDestroyDialog(this); });
        return;
    }
    // The window is gone when this returns, so neither this method nor its caller may touch it
    // afterwards.
    safeDestroyDialog(this);
}

}  // namespace nivo
