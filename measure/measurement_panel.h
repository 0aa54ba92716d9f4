#pragma once
// The measurement panel: read the measurement block once or continuously at a chosen interval,
// the tries / failures / successes counters, the status lamp, and "Clear".
// Continuous reading is a chain of 20 ms ticks on the GUI thread, not a thread: each tick checks
// whether the interval has passed since the last read began and, if so, reads (blocking).
// Thread: GUI thread only.
#include <QColor>
#include <QFrame>
#include <QString>
#include <chrono>

#include "device/clock.h"
#include "measure/scan_rate.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace nivo {

struct AppContext;
enum class Lamp;

inline constexpr int BTN_MEAS_W = 170;
inline constexpr std::chrono::milliseconds kPollTick{20};
inline const QColor kStopColor{0xC6, 0x28, 0x28};
inline const QColor kStopHover{0xB7, 0x1C, 0x1C};

class MeasurementPanel : public QFrame {
    Q_OBJECT
public:
    MeasurementPanel(AppContext& ctx, QWidget* parent);

    void on_update_once();
    void on_keep_updating();
    void on_stop();
    void on_clear();
    // A typed or chosen interval in seconds; a text that isn't a usable interval (see
    // parseScanRate) changes nothing and logs nothing.
    void on_scanrate_change(const QString& text);

    [[nodiscard]] bool keepUpdating() const { return keep_updating; }
    [[nodiscard]] Seconds scanrateCurrent() const { return scanrate_current; }
    [[nodiscard]] Seconds pollLast() const { return _poll_last; }
    // The text in the choice box (`scanrate_var`).
    [[nodiscard]] QString scanrate_var() const;
    // True while a tick of the chain is scheduled.
    [[nodiscard]] bool pollTickPending() const;
    // The lamp's colour name as drawn: "gray", "red" or "green".
    [[nodiscard]] QString lampColor() const;

    QFrame* meas_frame = nullptr;
    QPushButton* btn_update_once = nullptr;
    QPushButton* btn_keep = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_clear = nullptr;
    QLineEdit* tries_entry = nullptr;
    QLineEdit* failures_entry = nullptr;
    QLineEdit* success_entry = nullptr;
    QLabel* led_label = nullptr;
    QComboBox* scanrate_combo = nullptr;

private:
    void buildLayout();
    QWidget* buildControlStrip(QWidget* parent);
    void _poll_tick();
    void showLamp(Lamp lamp);
    // The choice box hands over a text: on picking an entry, or when typing ends (Enter, focus
    // out) with a text other than the last one handed over.
    void submitScanRate(const QString& text);

    AppContext& ctx_;
    bool keep_updating = false;
    Seconds scanrate_current = kDefaultScanRate;
    Seconds _poll_last = Seconds(0.0);  // when the last continuous read began (ctx clock)
    QTimer* poll_timer_ = nullptr;      // the chain's next tick; one timer, so one chain
    QString last_submitted_scanrate_;
};

}  // namespace nivo
