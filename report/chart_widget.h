#pragma once
// The run's irradiance chart in the report window, drawn by the same painter code as the PDF.
// Thread: GUI thread only.
#include <QWidget>
#include <optional>

#include "core/report/irradiance_chart.h"

namespace nivo {

class ChartWidget final : public QWidget {
public:
    explicit ChartWidget(QWidget* parent = nullptr);
    // nullopt: nothing to show.
    void setChart(std::optional<report::IrradianceChart> chart);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<report::IrradianceChart> chart_;
};

}  // namespace nivo
