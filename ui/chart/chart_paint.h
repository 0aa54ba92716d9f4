#pragma once
// Draws a laid-out chart (chart_layout.h) with QPainter on any paint device: the chart widget,
// or an image of it. The colours and pens come from the data, the places from the layout.
// Thread: GUI thread.
#include "ui/chart/chart_data.h"
#include "ui/chart/chart_layout.h"

class QPainter;

namespace nivo {

void paintChart(QPainter& painter, const ChartData& data, const ChartLayout& layout);

}  // namespace nivo
