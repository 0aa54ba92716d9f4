/*
 * Wraps widgets in cells that carry their outer spacing, and builds labels that the caller still
 * has to place.
 */
#include "commands/grid_cell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "app/widgets.h"

namespace nivo {

// The grid must already sit on a widget, because the cell takes that widget as its parent.
void placeInGrid(QGridLayout* grid, QWidget* widget, const CellPlace& place) {
    auto* cell = new QWidget(grid->parentWidget());
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(place.spacing);
    layout->setSpacing(0);
    // The alignment acts inside the cell, which itself fills its grid area. Adding the widget also
    // makes the cell its Qt parent.
    layout->addWidget(widget, 0, place.align);
    grid->addWidget(cell, place.row, place.column, place.row_span, place.column_span);
}

QLabel* makeCaption(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setFont(FONT_TITLE());
    return label;
}

QLabel* makeFieldLabel(QWidget* parent, const QString& text, int width) {
    auto* label = new QLabel(text, parent);
    label->setFont(helvetica(12));
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace nivo
