#pragma once
// Draws the run's clean and soiled irradiance with QPainter, into any rectangle of any paint
// device: the PDF's page and the report window's chart. Sizes follow the painter's font, so the
// chart reads the same at 96 dpi on screen and at 300 dpi on paper.
// Thread: GUI thread (QPainter on a widget); any thread for a PDF.
#include <QRectF>

#include "core/report/irradiance_chart.h"

class QPainter;

namespace nivo {

// `area` holds the axes' labels and the legend too; the painter's font sets their size.
void paintIrradianceChart(QPainter& painter, const QRectF& area,
                          const report::IrradianceChart& chart);

}  // namespace nivo
