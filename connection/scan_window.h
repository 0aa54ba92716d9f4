#pragma once
// The progress window of the slave ID scan: caption, status text, address text, progress bar and
// "Cancel". The worker changes it only through posts to the GUI thread (gate()); once the window
// is closed or destroyed those posts are dropped.
// Thread: GUI thread only; gate() and cancelFlag() may be handed to the worker.
#include <QDialog>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "core/commands/worker_end.h"
#include "core/link/scan_worker.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nivo {

class PostGate;

inline const QString kScanTitle = QStringLiteral("Scanning for Slave ID");
inline const QString kScanCaption = QStringLiteral("Scanning for NIVO Slave ID");
inline const QString kScanAddressStart = QStringLiteral("Checking address: --");
inline const QString kScanNotFound = QString::fromUtf8(scan::kNoDeviceFoundText);
inline const QString kScanNotFoundHint = QStringLiteral("Check wiring and settings.");
inline const QString kScanPopulating = QStringLiteral("Populating Slave ID field...");

[[nodiscard]] QString scanStatusStart(const QString& description);  // "Scanning via {}..."
[[nodiscard]] QString scanAddressText(int address);                 // "Checking address: {} / 255"
[[nodiscard]] QString scanFoundText(int address);  // "✅  Found NIVO slave at address {}!"

struct ScanCloseDelays {
    std::chrono::milliseconds found{2000};
    std::chrono::milliseconds notFound{2500};
};

class ScanWindow : public QDialog {
    Q_OBJECT
public:
    ScanWindow(QWidget* over, const QString& description, ScanCloseDelays delays);
    // A window that goes away mid-scan (its dialog closing, the program ending) cancels the scan.
    ~ScanWindow() override;

    [[nodiscard]] std::shared_ptr<PostGate> gate() const { return gate_; }
    [[nodiscard]] std::shared_ptr<std::atomic<bool>> cancelFlag() const { return cancel_; }
    // Signalled by the scan's worker once it has probed for the last time and closed its client;
    // it outlives the window.
    [[nodiscard]] std::shared_ptr<WorkerEnd> workerEnd() const { return workerEnd_; }
    // Runs with the found address while the window is still up (fills the slave ID field).
    void setFoundHandler(std::function<void(int)> handler) { onFound_ = std::move(handler); }

    void showProbe(int address);
    // The scan's ending: found (shown, handed on, closed after a while), not found (shown,
    // closed after a while) or cancelled (closed at once). May destroy the window.
    void finish(const scan::Outcome& outcome);

    void onCancel();

    // Closing it any other way than by the scan's end (window manager, Escape) counts as
    // "Cancel"; whatever the worker posts after that is dropped.
    void done(int result) override;

    [[nodiscard]] QLabel* statusLabel() const { return statusLabel_; }
    [[nodiscard]] QLabel* addressLabel() const { return addressLabel_; }
    [[nodiscard]] QProgressBar* progressBar() const { return progressBar_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }

private:
    QLabel* statusLabel_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    void stopListening();

    ScanCloseDelays delays_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<PostGate> gate_;
    std::shared_ptr<WorkerEnd> workerEnd_ = std::make_shared<WorkerEnd>();
    std::function<void(int)> onFound_;
};

}  // namespace nivo
