#pragma once
// The Trend window: clean and soiled irradiance (left axis, W/m²) and the soiling ratio (right
// axis) against time, for the reads kept in the trend history. Live: a new read redraws it,
// at most every kTrendRedrawDelay. Each curve is thinned to the plot's pixel columns; it breaks
// where a column's reads all failed (one line per run between such columns, never a zero),
// and the columns that hold a failed read get a mark on one series of failure marks. It also
// breaks where no read came for a while and at each new connection, which a thin vertical line
// marks (the readout names each read's connection). Ticks fall on round values and times. Lines no
// longer drawn are released, so a long run of failures costs nothing once out of view. The chart
// is the UI kit's (ui/chart/), drawn with QPainter.
// Thread: GUI thread only.
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <vector>

#include "trend/thinning.h"
#include "ui/chart/chart_layout.h"
#include "ui/save_folder.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace nivo {

class ChartView;
class Popups;
class TrendHistory;

inline constexpr std::chrono::milliseconds kTrendRedrawDelay{250};

// The time ranges offered, in the order of the choice box.
enum class TrendRange { Last5Min, Last1Hour, Last24Hours, All };

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    TrendWindow(const TrendHistory& history, Popups& popups, QWidget* parent);

    void setRange(TrendRange range);
    // Draws the history now (a new read only schedules this).
    void redraw();
    // Called by the owner after each read: a redraw soon, if the window is shown.
    void scheduleRedraw();
    // Writes the chart as a PNG; false (and a warning box) when it can't be written.
    bool saveImage(const QString& path);
    void onSaveImage();
    // "Save Image…" asks this dialog, and names the image after this station.
    void setSaveOffer(SaveOffer offer) { saveOffer_ = std::move(offer); }

    // The readout for the read nearest to `msecs` (what the cross-hair shows).
    [[nodiscard]] QString readoutAt(int64_t msecs) const;

    [[nodiscard]] ChartView* chartView() const { return view_; }
    [[nodiscard]] QComboBox* rangeBox() const { return rangeBox_; }
    [[nodiscard]] QLabel* readout() const { return readout_; }
    [[nodiscard]] QPushButton* saveButton() const { return saveButton_; }
    // Drawn points per curve (0 clean, 1 soiled, 2 ratio) and lines, after the last redraw.
    [[nodiscard]] int drawnPoints(int curve) const;
    [[nodiscard]] int drawnLines(int curve) const;
    // Failure marks drawn at the last redraw, and what the chart holds now: the lines of every
    // curve and the groups of marks.
    [[nodiscard]] int drawnFailureMarks() const { return failureMarkCount_; }
    [[nodiscard]] int seriesCount() const;
    // The axes as the chart laid them out at the last redraw or resize.
    [[nodiscard]] const ChartLaidAxis& leftAxis() const;
    [[nodiscard]] const ChartLaidAxis& rightAxis() const;
    [[nodiscard]] const ChartLaidAxis& timeAxis() const;
    // Connection marks (thin vertical lines) drawn at the last redraw.
    [[nodiscard]] int drawnConnectionMarks() const { return connectionMarkCount_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SaveOffer saveOffer_;

    struct Curve {
        QString name;
        QColor color;
        TrendValue value;
        bool rightAxis;
        int usedLines = 0;  // one line per run between gaps
        int points = 0;
    };
    [[nodiscard]] ChartSeries drawCurve(Curve& curve, const std::vector<ThinPoint>& thinned);
    [[nodiscard]] ChartMarks connectionMarks(int64_t from, int64_t to);

    const TrendHistory& history_;
    Popups& popups_;
    ChartView* view_ = nullptr;
    QComboBox* rangeBox_ = nullptr;
    QLabel* readout_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    int failureMarkCount_ = 0;
    int connectionMarkCount_ = 0;
    QTimer* redrawTimer_ = nullptr;
    std::vector<Curve> curves_;
    TrendRange range_ = TrendRange::Last5Min;
};

}  // namespace nivo
