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

}  // namespace nivo
