#pragma once
// Placing a widget in a grid cell with outer spacing around it, the way the panels are laid out:
// the widget sits in a holder whose margins are the spacing. Without an alignment the widget
// fills its cell; a horizontal (vertical) alignment keeps it at its natural width (height).
// Thread: GUI thread only.
#include <Qt>

class QGridLayout;
class QWidget;

namespace nivo {

struct CellSpacing {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// a px left and right, b px above and below.
[[nodiscard]] constexpr CellSpacing spacing(int a, int b) {
    return {a, a, b, b};
}

struct CellSpan {
    int rows = 1;
    int columns = 1;
};

// Returns the holder.
QWidget* placeInGrid(QGridLayout* grid, QWidget* widget, int row, int column, CellSpacing outer,
                     Qt::Alignment alignment = {}, CellSpan span = {});

// Columns first..last of one uniform group: each as wide as the widest single-column widget in
// any of them, and extra space shared by their stretch factors alone. Run again when contents
// change width.
void makeColumnsUniform(QGridLayout* grid, int first, int last);

// Fills `host` with a framed panel and returns the panel's grid: no spacing of its own (each cell
// carries its spacing), and `spareColumn` takes the spare width so the used columns keep their
// natural widths, as in an unweighted grid.
QGridLayout* makePanelGrid(QWidget* host, int spareColumn);

}  // namespace nivo
