#pragma once

#include <array>

#include "model/telemetry/TelemetryEnums.hpp"

namespace veltrana::app {

// The low and high altitude hues of a palette in degrees (the custom hues
// for Custom; 0 and 0 for Grayscale, which is drawn grey instead).
struct AltitudeHueEnds {
    double low = 0;
    double high = 0;
    bool operator==(const AltitudeHueEnds&) const = default;
};
AltitudeHueEnds effectiveAltitudeHues(AltitudeColorPalette palette, double customLowHue, double customHighHue);

// One colour of the ramp bar, hue/saturation/value as fractions.
struct AltitudeRampStop {
    double position = 0;
    double hue = 0;
    double saturation = 0;
    double value = 0;
};
// 21 evenly spaced stops from the low to the high end; the hue runs straight
// between the two ends in degrees, never wrapping past 0 or 360.
std::array<AltitudeRampStop, 21> altitudeRampStops(AltitudeColorPalette palette, double customLowHue,
                                                   double customHighHue);

// The hue stored for a picked colour: its HSV hue fraction times 360, to a
// hundredth of a degree; a grey (hue -1) stores 0.
double storedHueForPickedColour(double hsvHueFraction);

}  // namespace veltrana::app
