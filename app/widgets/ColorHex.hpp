#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace veltrana::app {

// A colour from three, six or eight hex digits (rules in model/support/HexColor.hpp),
// in sRGB; nothing for another length.
std::optional<QColor> colorFromHex(const QString& text);
// "#RRGGBB" of the colour in sRGB (a grey or CMYK colour is converted
// first); opacity is not written; components are clamped to 00...FF.
QString colorToHex(const QColor& color);

}  // namespace veltrana::app
