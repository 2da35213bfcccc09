/*
 * Computes the colour ramp of an altitude palette as 21 evenly spaced stops, and converts a picked
 * hue to the degrees that custom palettes are given in. The ramp first resolves the palette to two
 * end hues, then interpolates between them.
 */
#include "model/settings/MapSettingsRamp.hpp"

#include <algorithm>
#include <cmath>

namespace veltrana::app {

AltitudeHueEnds effectiveAltitudeHues(AltitudeColorPalette palette, double customLowHue, double customHighHue)
{
    switch (palette) {
    case AltitudeColorPalette::blueToRed: return {240, 0};
    case AltitudeColorPalette::greenToRed: return {120, 0};
    case AltitudeColorPalette::cyanToOrange: return {180, 30};
    case AltitudeColorPalette::blueToGreen: return {240, 120};
    case AltitudeColorPalette::grayscale: return {0, 0};
    case AltitudeColorPalette::custom: return {customLowHue, customHighHue};
    }
    return {};
}

std::array<AltitudeRampStop, 21> altitudeRampStops(AltitudeColorPalette palette, double customLowHue,
                                                   double customHighHue)
{
    const AltitudeHueEnds ends = effectiveAltitudeHues(palette, customLowHue, customHighHue);
    std::array<AltitudeRampStop, 21> stops;
    for (int i = 0; i <= 20; ++i) {
        const double t = std::min(1.0, i / 20.0);
        AltitudeRampStop& stop = stops[static_cast<std::size_t>(i)];
        stop.position = t;
        if (palette == AltitudeColorPalette::grayscale) {
            // Grayscale ignores the hues and varies only the brightness, from 0.3 to 1.0, so the
            // low end stays visible against black.
            stop.value = 0.3 + 0.7 * t;
        } else {
            // Degrees become a fraction of the circle: blueToRed at t = 0.5 is 120 / 360, or
            // green. The path is a straight line and never wraps past 0, so custom ends of 350 and
            // 10 pass through 180.
            stop.hue = (ends.low + (ends.high - ends.low) * t) / 360.0;
            stop.saturation = 1;
            stop.value = 1;
        }
    }
    return stops;
}

double storedHueForPickedColour(double hsvHueFraction)
{
    // QColor reports -1 as the hue of a colour that has none, such as grey; it is stored as 0.
    if (hsvHueFraction < 0) return 0.0;
    // Colours keep hues in hundredths of a degree and hand them out as
    // floats: rounding there drops the float noise and nothing else.
    return std::round(hsvHueFraction * 36000.0) / 100.0;
}

}  // namespace veltrana::app
