#pragma once

namespace veltrana::app {

// The colours the telemetry Home page's computed texts and symbols ask for;
// the widgets map them onto the palette (primary and secondary label colours,
// the accent) or fixed hues.
enum class HomeColor { primary, secondary, accent, green, red, orange, blue };

}  // namespace veltrana::app
