#pragma once

#include <QString>

#include <optional>

namespace veltrana::app {

// Colours as the configuration stores them (graph colours in "colorHex").
struct RgbaComponents {
    int red = 0;  // each 0...255
    int green = 0;
    int blue = 0;
    int alpha = 255;

    bool operator==(const RgbaComponents&) const = default;
};

// Reads three (RGB, each digit doubled), six (RRGGBB) or eight (AARRGGBB)
// characters after trimming everything but letters and digits from both
// ends. The value is the longest run of hex digits after an optional "0x",
// or 0 when there is none, so "GGGGGG" is opaque black; the layout follows
// the trimmed length, not the digits read. Any other length gives nothing.
std::optional<RgbaComponents> rgbaFromHex(const QString& text);

// "#RRGGBB" in upper case from components in 0...1; each is scaled to
// 0...255, rounded half away from zero and clamped to 00...FF (NaN is 00).
QString hexFromComponents(double red, double green, double blue);

}  // namespace veltrana::app
