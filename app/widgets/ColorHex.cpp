#include "ColorHex.hpp"

#include "model/support/HexColor.hpp"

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
    // Any colour model, extended-range colours included, is read as RGB with
    // components clamped into 0...1.
    const QColor rgb = color.toRgb();
    return hexFromComponents(rgb.redF(), rgb.greenF(), rgb.blueF());
}

}  // namespace veltrana::app
