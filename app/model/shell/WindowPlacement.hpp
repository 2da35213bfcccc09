#pragma once

#include <QRect>
#include <QSize>

namespace veltrana::app {

// Where the window goes at start: a remembered or default frame moved and
// shrunk as little as needed to lie wholly inside the screen's available
// area, since a frame saved on a larger or since-removed screen, or a
// default size at a high scale factor, would otherwise open partly out of
// reach. The window's own minimum gives way too when the screen is smaller
// than it, so the fitted size is never raised above the screen again.
struct WindowPlacement {
    QRect frame;
    QSize minimumSize;
};
WindowPlacement fitWindowToScreen(const QRect& frame, const QSize& minimumSize, const QRect& available);

}  // namespace veltrana::app
