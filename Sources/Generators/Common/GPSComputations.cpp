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

bool GPSComputations::certainlyCloser(double lat1, double lon1, double lat2, double lon2, double metres) {
    // The haversine's a = sin²(Δφ/2) + cos φ1 cos φ2 sin²(Δλ/2) is at most
    // b = (Δφ/2)² + (Δλ/2)², as |sin x| <= |x| and cos <= 1 (so in floating
    // point too: a faithfully rounded sin never exceeds its argument). Its
    // angle 2 asin(√a) is at most 2√b / √(1 - b) (asin s <= s / √(1 - s²)).
    // The bound is taken a millionth short of `metres`, far beyond the
    // few rounding steps between the computed distance and the true one.
    // Every fix is judged against four neighbours: the constants are folded
    // into one product each, a rounding step more that the millionth covers,
    // so that no division is left on the way.
    constexpr double kHalfRadiansPerDegree = kPi / 360.0;
    constexpr double kAnglePerMetre = (1.0 - 1e-6) / kEarthRadiusMeters;
    const double halfPhi = (lat2 - lat1) * kHalfRadiansPerDegree;
    const double halfLambda = (lon2 - lon1) * kHalfRadiansPerDegree;
    const double b = halfPhi * halfPhi + halfLambda * halfLambda;
    if (!(b < 0.5)) return false;  // also NaN
    const double angle = metres * kAnglePerMetre;
    return !(angle < 0.0) && 4.0 * b < angle * angle * (1.0 - b);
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
