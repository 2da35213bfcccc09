#include "ColorHex.hpp"

#include "shell/HexColor.hpp"

namespace veltrana::app {

std::optional<QColor> colorFromHex(const QString& text)
{
    const std::optional<RgbaComponents> rgba = rgbaFromHex(text);
    if (!rgba) return std::nullopt;
    return QColor(rgba->red, rgba->green, rgba->blue, rgba->alpha);
}

QString colorToHex(const QColor& color)
{
    if (!color.isValid()) return hexFromComponents(0, 0, 0);
    // Extended-range colours keep their components beyond 0...1 here; the
    // formatter clamps them.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return hexFromComponents(rgb.redF(), rgb.greenF(), rgb.blueF());
}

}  // namespace veltrana::app
