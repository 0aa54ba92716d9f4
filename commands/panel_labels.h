#pragma once
// Captions and field labels of the settings and normalization panels.
// Thread: GUI thread only.
#include "ui/widgets/grid_cell.h"

class QLabel;
class QString;
class QWidget;

namespace nivo {

// Spacing of a panel's caption: 8 px horizontally, 8 above and 4 below.
inline constexpr CellSpacing kCaptionSpacing{8, 8, 8, 4};

// A panel's caption in fontTitle.
[[nodiscard]] QLabel* makeCaption(QWidget* parent, const QString& text);
// A left-aligned text label of a fixed width in Helvetica 12.
[[nodiscard]] QLabel* makeFieldLabel(QWidget* parent, const QString& text, int width);

}  // namespace nivo
