#pragma once
// Grid placement with outer spacing per cell, as the panels are laid out: each widget sits in a
// cell wrapper whose margins are the spacing around it.
// Thread: GUI thread only.
#include <QMargins>
#include <Qt>

class QGridLayout;
class QLabel;
class QString;
class QWidget;

namespace nivo {

struct CellPlace {
    int row = 0;
    int column = 0;
    QMargins spacing;  // left, top, right, bottom
    Qt::Alignment align = Qt::AlignCenter;
    int row_span = 1;
    int column_span = 1;
};

void placeInGrid(QGridLayout* grid, QWidget* widget, const CellPlace& place);

// Spacing of a panel's caption: 8 px horizontally, 8 above and 4 below.
inline const QMargins kCaptionSpacing(8, 8, 8, 4);

// A panel's caption in FONT_TITLE.
[[nodiscard]] QLabel* makeCaption(QWidget* parent, const QString& text);
// A left-aligned text label of a fixed width in Helvetica 12.
[[nodiscard]] QLabel* makeFieldLabel(QWidget* parent, const QString& text, int width);

}  // namespace nivo
