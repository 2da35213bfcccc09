#pragma once

#include <QIcon>
#include <QString>

namespace veltrana::app {

// The icon for a symbol name the model layer uses (SF Symbols names such as
// "house.fill"): the desktop theme's icon of the same meaning when the theme
// has one, else a standard icon of the style. An unknown name gives a null
// icon, which buttons and rows show as no image.
QIcon symbolIcon(const QString& symbolName);

}  // namespace veltrana::app
