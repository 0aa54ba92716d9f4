#pragma once
// Tools → Find Station on Serial Port…: a station search on one serial port, for a station whose
// baud rate, frame and slave ID nobody remembers. The port list and the reasons for the ports
// left out are the connection dialog's, and a device the list misses can be typed in (it gets
// the same trial open); quick or thorough, Start, progress with the setting and
// slave ID being tried and the time left, Cancel; on a find, "Use These Settings" hands the
// settings to the connection dialog.
// Thread: GUI thread only. Each search runs on a worker thread of its own, which reaches the
// window only through closures that gate() delivers while the window is up.
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "connection/connection_preset.h"
#include "connection/serial_ports.h"
#include "core/discovery/discovery_loop.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace nivo {

struct AppContext;
class PostGate;
class WorkerEnd;

inline const QString kFindStationTitle = QString::fromUtf8("Find Station on Serial Port");
inline const QString kUseTheseSettings = QStringLiteral("Use These Settings");

class FindStationWindow : public QDialog {
    Q_OBJECT
public:
    // The usable ports are listed now, as the connection dialog lists them.
    FindStationWindow(AppContext& ctx, QWidget* parent);
    // A window that goes away mid-search (closed, the program ending) cancels the search.
    ~FindStationWindow() override;

    // "Use These Settings": runs with the find once this window has closed.
    void setUseHandler(std::function<void(const ConnectionPreset&)> handler) {
        onUse_ = std::move(handler);
    }

    void refreshPorts();  // "Refresh"
    void start();         // "Start"
    void cancel();        // "Cancel": the search stops at once, also in the middle of a probe
    void useSettings();   // "Use These Settings"
    // Closing it any other way (window manager, Escape, "Close") also cancels the search.
    void done(int result) override;

    [[nodiscard]] bool searching() const { return searching_; }
    // Signalled by the current search's worker once it has closed the port; outlives the window.
    [[nodiscard]] std::shared_ptr<WorkerEnd> workerEnd() const { return workerEnd_; }
    [[nodiscard]] const std::optional<discovery::Probe>& found() const { return found_; }

    [[nodiscard]] QComboBox* portBox() const { return portBox_; }
    [[nodiscard]] QLabel* leftOutLabel() const { return leftOutLabel_; }
    [[nodiscard]] QComboBox* firstBaudMenu() const { return firstBaud_; }
    [[nodiscard]] QComboBox* firstFrameMenu() const { return firstFrame_; }
    [[nodiscard]] QSpinBox* firstSlaveId() const { return firstSlaveId_; }
    [[nodiscard]] QRadioButton* quickButton() const { return quick_; }
    [[nodiscard]] QRadioButton* thoroughButton() const { return thorough_; }
    [[nodiscard]] QSpinBox* allowanceMs() const { return allowanceMs_; }
    [[nodiscard]] QPushButton* startButton() const { return startButton_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QProgressBar* progressBar() const { return progressBar_; }
    [[nodiscard]] QLabel* probeLabel() const { return probeLabel_; }
    [[nodiscard]] QLabel* timeLeftLabel() const { return timeLeftLabel_; }
    [[nodiscard]] QLabel* resultLabel() const { return resultLabel_; }
    // Under a find on a typed device the connection dialog does not list: how to use it.
    [[nodiscard]] QLabel* noteLabel() const { return noteLabel_; }
    [[nodiscard]] QPushButton* useButton() const { return useButton_; }

private:
    void buildSettings(QGridLayout* grid, int& row);
    void buildRun(QGridLayout* grid, int& row);
    [[nodiscard]] discovery::Probe typedFirst() const;
    // The port box names a port (listed or typed).
    [[nodiscard]] bool portNamed() const;
    [[nodiscard]] Seconds allowance() const;
    void updateSweepTexts();
    void setSearching(bool on);
    void showProgress(const discovery::Progress& p);
    void finish(const discovery::Outcome& outcome);
    void stopSearch();

    AppContext& ctx_;
    UsablePorts ports_;
    QComboBox* portBox_ = nullptr;
    QLabel* leftOutLabel_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QComboBox* firstBaud_ = nullptr;
    QComboBox* firstFrame_ = nullptr;
    QSpinBox* firstSlaveId_ = nullptr;
    QRadioButton* quick_ = nullptr;
    QRadioButton* thorough_ = nullptr;
    QSpinBox* allowanceMs_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* probeLabel_ = nullptr;
    QLabel* timeLeftLabel_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QPushButton* useButton_ = nullptr;

    std::shared_ptr<PostGate> gate_;
    // The search running now (or last): its cancel, the end of its worker, what it tries.
    std::shared_ptr<modbus::WakeSignal> cancel_;
    std::shared_ptr<WorkerEnd> workerEnd_;
    QString device_;
    std::vector<discovery::Probe> order_;
    bool searching_ = false;
    QElapsedTimer searchTime_;
    std::optional<discovery::Probe> found_;
    std::function<void(const ConnectionPreset&)> onUse_;
};

}  // namespace nivo
