/*
 * Places a widget in a grid cell inside a holder whose margins give that cell its own outer
 * spacing, which QGridLayout lacks; the returned holder, not the widget, is the grid's item.
 */
#include "app/grid_cell.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace nivo {

QWidget* placeInGrid(QGridLayout* grid, QWidget* widget, int row, int column, CellSpacing outer,
                     Qt::Alignment alignment, CellSpan span) {
    auto* holder = new QWidget(grid->parentWidget());
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(outer.left, outer.top, outer.right, outer.bottom);
    box->setSpacing(0);
    widget->setParent(holder);
    box->addWidget(widget, 0, alignment);
    grid->addWidget(holder, row, column, span.rows, span.columns);
    return holder;
}

}  // namespace nivo
