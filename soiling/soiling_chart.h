#pragma once
// The Soiling Summary's chart: the daily soiling ratio against the date (valid days filled,
// days too thin to count hollow), each fitted interval's line, and a dashed mark at each
// cleaning.
// Thread: GUI thread only.
#include <QChartView>

namespace nivo::soiling {
struct Analysis;
}

class QDateTimeAxis;
class QScatterSeries;
class QValueAxis;

namespace nivo {

class SoilingChart final : public QChartView {
public:
    explicit SoilingChart(QWidget* parent);

    // Draws the analysis; nullptr clears the chart.
    void draw(const soiling::Analysis* analysis);

    // What the last draw put on the chart.
    [[nodiscard]] int validPoints() const;
    [[nodiscard]] int invalidPoints() const;
    [[nodiscard]] int fittedLines() const { return fittedLines_; }
    [[nodiscard]] int cleaningMarks() const { return cleaningMarks_; }

private:
    void clearLines();

    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* ratioAxis_ = nullptr;
    QScatterSeries* valid_ = nullptr;
    QScatterSeries* invalid_ = nullptr;
    int fittedLines_ = 0;
    int cleaningMarks_ = 0;
};

}  // namespace nivo
