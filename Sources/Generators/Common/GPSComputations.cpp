#include "Generators/Common/GPSComputations.hpp"

#include <cmath>

namespace veltrana {
namespace {

constexpr double kPi = 3.141592653589793;

double radians(double degrees) {
    return degrees * kPi / 180.0;
}

}  // namespace

double GPSComputations::haversineDistance(double lat1, double lon1, double lat2, double lon2) {
    const double phi1 = radians(lat1);
    const double phi2 = radians(lat2);
    const double dPhi = radians(lat2 - lat1);
    const double dLambda = radians(lon2 - lon1);
    const double sinHalfPhi = std::sin(dPhi / 2.0);
    const double sinHalfLambda = std::sin(dLambda / 2.0);
    const double a = sinHalfPhi * sinHalfPhi + std::cos(phi1) * std::cos(phi2) * sinHalfLambda * sinHalfLambda;
    const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
    return kEarthRadiusMeters * c;
}

double GPSComputations::bearing(double lat1, double lon1, double lat2, double lon2) {
    const double phi1 = radians(lat1);
    const double phi2 = radians(lat2);
    const double dLambda = radians(lon2 - lon1);
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    const double theta = std::atan2(y, x) * 180.0 / kPi;
    double result = std::fmod(theta, 360.0);
    if (theta < 0.0) result += 360.0;
    // A heading a hair west of north rounds up to exactly 360 when 360 is
    // added; that is north, and the range excludes 360.
    if (result >= 360.0) result -= 360.0;
    return result;
}

}  // namespace veltrana
