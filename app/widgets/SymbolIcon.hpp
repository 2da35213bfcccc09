#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace veltrana::app {

// The icon for a symbol name the model layer uses (SF Symbols names such as
// "house.fill"): the desktop theme's icon of the same meaning when the theme
// has one, else a standard icon of the style. An unknown name gives a null
// icon, which buttons and rows show as no image.
QIcon symbolIcon(const QString& symbolName);

// A five-pointed star filling the box; the favourite marks draw it, since
// no desktop theme has a filled and an outlined star to tell them apart.
QPainterPath starShapePath(const QRectF& box);
// The star as an icon: filled in the colour, or its outline.
QIcon starIcon(bool filled, const QColor& color, int size = 16);

}  // namespace veltrana::app
