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

#include "core/clock.h"
#include "measure/scan_rate.h"
#include "ui/widgets/widgets.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace nivo {

struct AppContext;
enum class Lamp;

inline constexpr int kButtonMeasWidth = 170;
inline constexpr std::chrono::milliseconds kPollTick{20};
inline const QColor kStopColor = paletteColor(palette::kStopRed);
inline const QColor kStopHover = paletteColor(palette::kStopRedHover);

class MeasurementPanel : public QFrame {
    Q_OBJECT
public:
    MeasurementPanel(AppContext& ctx, QWidget* parent);

    void onUpdateOnce();
    void onKeepUpdating();
    void onStop();
    void onClear();
    // A typed or chosen interval in seconds; a text that isn't a usable interval (see
    // parseScanRate) changes nothing and logs nothing.
    void onScanRateChange(const QString& text);

    [[nodiscard]] bool keepUpdating() const { return keepUpdating_; }
    [[nodiscard]] Seconds scanRateCurrent() const { return scanRateCurrent_; }
    [[nodiscard]] Seconds pollLast() const { return pollLast_; }
    // The text in the scan-rate choice box.
    [[nodiscard]] QString scanRateVar() const;
    // True while a tick of the chain is scheduled.
    [[nodiscard]] bool pollTickPending() const;
    // The lamp's colour name as drawn: "gray", "red" or "green".
    [[nodiscard]] QString lampColor() const;

    [[nodiscard]] QFrame* measFrame() const { return measFrame_; }
    [[nodiscard]] QPushButton* updateOnceButton() const { return updateOnceButton_; }
    [[nodiscard]] QPushButton* keepButton() const { return keepButton_; }
    [[nodiscard]] QPushButton* stopButton() const { return stopButton_; }
    [[nodiscard]] QPushButton* clearButton() const { return clearButton_; }
    [[nodiscard]] QLineEdit* triesEntry() const { return triesEntry_; }
    [[nodiscard]] QLineEdit* failuresEntry() const { return failuresEntry_; }
    [[nodiscard]] QLineEdit* successEntry() const { return successEntry_; }
    [[nodiscard]] QLabel* lampLabel() const { return lampLabel_; }
    [[nodiscard]] QComboBox* scanRateCombo() const { return scanRateCombo_; }

private:
    QFrame* measFrame_ = nullptr;
    QPushButton* updateOnceButton_ = nullptr;
    QPushButton* keepButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLineEdit* triesEntry_ = nullptr;
    QLineEdit* failuresEntry_ = nullptr;
    QLineEdit* successEntry_ = nullptr;
    QLabel* lampLabel_ = nullptr;
    QComboBox* scanRateCombo_ = nullptr;
    void buildLayout();
    QWidget* buildControlStrip(QWidget* parent);
    void pollTick();
    void showLamp(Lamp lamp);
    // The choice box hands over a text: on picking an entry, or when typing ends (Enter, focus
    // out) with a text other than the last one handed over.
    void submitScanRate(const QString& text);

    AppContext& ctx_;
    bool keepUpdating_ = false;
    Seconds scanRateCurrent_ = kDefaultScanRate;
    Seconds pollLast_ = Seconds(0.0);  // when the last continuous read began (ctx clock)
    QTimer* pollTimer_ = nullptr;      // the chain's next tick; one timer, so one chain
    QString lastSubmittedScanRate_;
};

}  // namespace nivo
