#pragma once
// A chart on screen: shows ChartData laid out for its size (chart_layout.h) and painted with
// QPainter (chart_paint.h). With the cross-hair on, a dashed line follows the pointer over the
// plot and the chart says which time lies under it.
// Thread: GUI thread only.
#include <QColor>
#include <QWidget>
#include <optional>

#include "ui/chart/chart_data.h"
#include "ui/chart/chart_layout.h"

namespace nivo {

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent);

    // Shows `data`, laid out for the chart's size now and again at each resize.
    void setData(ChartData data);
    [[nodiscard]] const ChartData& data() const { return data_; }
    [[nodiscard]] const ChartLayout& chartLayout() const { return layout_; }

    // A dashed line of `color` under the pointer, and pointedAt() as it moves over the plot.
    void showCrossHair(const QColor& color);
    [[nodiscard]] bool crossHairShown() const { return crossHairX_.has_value(); }

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The pointer is over the plot at this time (milliseconds since the epoch).
    void pointedAt(double msecs);
    // The pointer left the plot for the chart's margins.
    void pointedOutside();
    // The plot's size changed: what was drawn to its pixel columns wants drawing again.
    void plotResized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layOut();

    ChartData data_;
    ChartLayout layout_;
    std::optional<QColor> crossHairColor_;  // set: the cross-hair follows the pointer
    std::optional<double> crossHairX_;      // where it is drawn now
};

}  // namespace nivo
