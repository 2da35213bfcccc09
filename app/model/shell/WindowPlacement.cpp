/*
 * Fits a window frame into a screen area: the size is settled first, then the position that size
 * allows.
 */
#include "model/shell/WindowPlacement.hpp"

#include <algorithm>

namespace veltrana::app {

WindowPlacement fitWindowToScreen(const QRect& frame, const QSize& minimumSize, const QRect& available)
{
    if (!available.isValid()) return {frame, minimumSize};
    const QSize minimum = minimumSize.boundedTo(available.size());
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
    // The size never exceeds the area, so clamp's bounds stay in order: 800 wide on 1920 from 0
    // allows x up to 1120.
    const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - size.height());
    return {QRect(QPoint(x, y), size), minimum};
}

}  // namespace veltrana::app
