/*
 * Lays out grids in which spacing belongs to the cells and not to the grid. placeInGrid wraps the
 * widget in a holder, so the grid measures the widget plus its margins. makeColumnsUniform reads
 * those holders back from the grid, so it has to run after the cells are placed.
 */
#include "ui/widgets/grid_cell.h"
#include "ui/widgets/widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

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

// The widest hint starts at 0 on each run, so the columns can shrink as well as grow: hints of 40,
// 62 and 55 give every column of the group a minimum of 62.
void makeColumnsUniform(QGridLayout* grid, int first, int last) {
    int widest = 0;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        QWidget* w = grid->itemAt(i)->widget();
        // A holder spanning several columns, such as a separator bar, tells nothing about the
        // width of one.
        if (w == nullptr || columns != 1 || column < first || column > last) continue;
        widest = std::max(widest, w->sizeHint().width());
        // Without this, the layout would hand extra space to the columns with wider contents.
        w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
    }
    for (int c = first; c <= last; ++c)
        grid->setColumnMinimumWidth(c, widest);
}

QGridLayout* makePanelGrid(QWidget* host, int spareColumn) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = makePanelFrame(host);
    outer->addWidget(frame);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(spareColumn, 1);
    return grid;
}

}  // namespace nivo
