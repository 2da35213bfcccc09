#pragma once

#include <cmath>

namespace veltrana {

// A course as a compass direction in [0, 360): some radios write headings
// like -296.56, which point the same way as 63.44. A reader that decodes a
// heading and every reading of one after it apply the same rule.
inline double normalisedCourse(double degrees) {
    const double course = std::fmod(degrees, 360.0);
    return course < 0.0 ? course + 360.0 : course;
}

}  // namespace veltrana
