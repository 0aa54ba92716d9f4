#pragma once
// The opening size of a window the Tools menu opens: what it wants, but never more than the
// screen's available area (a laptop's 1366 × 768 less its taskbar) leaves once the window
// manager's frame is added, so its buttons open on the screen; the window's scrolling parts
// take the difference.
#include <QRect>
#include <QSize>

class QWidget;

namespace nivo {

// Room left for the frame the window manager draws around a window (title bar and borders);
// the frame is only known once the window is shown.
inline constexpr QSize kFrameAllowance{16, 48};

// Pure: `wanted`, no wider and no taller than `available` less the frame allowance.
[[nodiscard]] QSize fittedOpeningSize(QSize wanted, const QRect& available);

// Resizes `window` (not yet shown) to the fitted size on the screen it will open on.
// Thread: GUI thread only.
void resizeInsideScreen(QWidget& window, QSize wanted);

// For a window whose content has a size of its own (a fixed-size layout): puts `content` in a
// scroll area that fills `window`, and keeps `window` the content's size as the content grows
// or shrinks, never past the fitted size; what does not fit then scrolls.
// Thread: GUI thread only.
void scrollInsideScreen(QWidget& window, QWidget* content);

}  // namespace nivo
