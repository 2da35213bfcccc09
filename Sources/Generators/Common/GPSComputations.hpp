#pragma once

namespace veltrana {

// Great-circle helpers on a spherical earth (radius 6 371 000 m), all angles
// in degrees.
struct GPSComputations {
    GPSComputations() = delete;

    static constexpr double kEarthRadiusMeters = 6'371'000.0;

    // Distance in metres between two points (haversine).
    static double haversineDistance(double lat1, double lon1, double lat2, double lon2);
    // True only when haversineDistance of the two points is certainly below
    // `metres`, decided without trigonometry (false tells nothing): most
    // pairs a track compares are metres apart against limits of hundreds.
    static bool certainlyCloser(double lat1, double lon1, double lat2, double lon2, double metres);
    // Initial bearing from the first point to the second, degrees in [0, 360);
    // 0 for identical points.
    static double bearing(double lat1, double lon1, double lat2, double lon2);
};

}  // namespace veltrana
