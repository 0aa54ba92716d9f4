#pragma once
// Where everything of a chart goes for a given size: the plot area, each axis with its round
// ticks and their labels, every curve and mark in pixels, and the legend. Sizes follow the font,
// so a chart reads the same at any resolution; ticks are as many as their labels have room for.
// Pure: the same data, size and font give the same layout, so it is tested without a window.
#include <QFontMetricsF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

#include "ui/chart/chart_data.h"

namespace nivo {

struct ChartTick {
    double at = 0;     // in the axis' units (milliseconds since the epoch for time)
    double pixel = 0;  // x on the time axis, y on a value axis
    QString label;
    QRectF labelBox;  // where the label is written, beside the plot
};

struct ChartLaidAxis {
    ChartAxis range;  // its ends and its ticks' values
    double step = 0;  // between ticks; 0 for an axis without ticks
    std::vector<ChartTick> ticks;
    QString title;
};

struct ChartLegendEntry {
    QString name;
    QColor color;
    // What its swatch shows: a line (a curve or a mark line), a marker, or a dot.
    double lineWidth = 0;
    Qt::PenStyle style = Qt::SolidLine;
    ChartMarker marker = ChartMarker::None;
    double markerSize = 0;
    QRectF swatch;
    QRectF text;
};

struct ChartLayout {
    QRectF area;  // all of it
    QRectF plot;
    ChartLaidAxis time;
    ChartLaidAxis left;
    std::optional<ChartLaidAxis> right;
    // Per series: its lines (one polygon a run, empty without a line) and its markers.
    std::vector<std::vector<QPolygonF>> lines;
    std::vector<std::vector<QPointF>> markers;
    // Per mark group: the x of each of its marks inside the plot.
    std::vector<std::vector<double>> marks;
    double dotY = 0;  // where dot marks sit
    std::vector<ChartLegendEntry> legend;
    QRectF timeTitle;
    QRectF leftTitle;       // upright; its text is drawn turned a quarter left
    QRectF rightTitle;      // upright; its text is drawn turned a quarter right
    double lineHeight = 0;  // the font's, which the sizes follow
};

[[nodiscard]] ChartLayout layoutChart(const ChartData& data, const QSizeF& size,
                                      const QFontMetricsF& font);

// The time under pixel column `x` of the plot (milliseconds since the epoch), or nothing outside
// the plot's width.
[[nodiscard]] std::optional<double> timeAtPixel(const ChartLayout& layout, double x);

}  // namespace nivo
