#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Generators/Common/GPSComputations.hpp"

using namespace veltrana;

TEST(GPSComputations, BearingFromFirstPointToSecond) {
    struct Case {
        double lat1, lon1, lat2, lon2, degrees;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 90}, {0, 1, 0, 0, 270}, {0, 0, 1, 0, 0}, {1, 0, 0, 0, 180}, {47, 8, 47, 8, 0},
    };
    for (const Case& c : cases) {
        double b = GPSComputations::bearing(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(b, c.degrees, 1e-9) << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
        EXPECT_GE(b, 0.0);
        EXPECT_LT(b, 360.0);
    }
}

TEST(GPSComputations, BearingJustWestOfNorthStaysBelow360) {
    double b = GPSComputations::bearing(0, 0, 1, -1e-15);
    EXPECT_GE(b, 0.0);
    EXPECT_LT(b, 360.0);
}

TEST(GPSComputations, HaversineDistance) {
    EXPECT_NEAR(GPSComputations::haversineDistance(0, 0, 1, 0), 111194.93, 0.01);
    EXPECT_NEAR(GPSComputations::haversineDistance(47, 8, 47, 8), 0.0, 1e-9);
    EXPECT_NEAR(GPSComputations::haversineDistance(0, 0, 0, 180), 6371000.0 * 3.141592653589793, 1e-3);
}

TEST(GPSComputations, CertainlyCloserNeverClaimsAPairAtOrBeyondTheLimit) {
    // Pairs from centimetres to thousands of kilometres apart, all over the
    // globe and across the date line, each against limits just under, at
    // and just over its own computed distance, and far either side.
    const double factors[] = {0.5, 0.999, 0.999999, 1.0, 1.000001, 1.0000011, 1.001, 2.0, 1000.0};
    std::size_t claimed = 0;
    std::size_t pairs = 0;
    for (double lat = -89.5; lat <= 89.5; lat += 7.3) {
        for (double lon = -179.9; lon <= 180.0; lon += 23.7) {
            for (double step : {1e-7, 3e-6, 2e-5, 4e-4, 0.01, 0.3, 5.0, 60.0}) {
                const double lat2 = std::clamp(lat + step * 0.7, -90.0, 90.0);
                double lon2 = lon - step * 1.3;
                if (lon2 < -180.0) lon2 += 360.0;
                const double distance = GPSComputations::haversineDistance(lat, lon, lat2, lon2);
                ++pairs;
                for (double factor : factors) {
                    const double limit = distance * factor;
                    const bool closer = GPSComputations::certainlyCloser(lat, lon, lat2, lon2, limit);
                    if (closer) ++claimed;
                    EXPECT_FALSE(closer && !(distance < limit))
                        << lat << "," << lon << " -> " << lat2 << "," << lon2 << " limit " << limit;
                }
                // Far under the limit is told without the distance (the
                // bound takes a degree of longitude at its equator length, so
                // near the poles it tells less).
                if (step <= 0.01 && std::fabs(lat) < 60.0) {
                    EXPECT_TRUE(GPSComputations::certainlyCloser(lat, lon, lat2, lon2, distance * 2.0 + 1.0))
                        << lat << "," << lon << " -> " << lat2 << "," << lon2;
                }
            }
        }
    }
    EXPECT_GT(claimed, pairs);  // the bound decides most pairs, not none
}

TEST(GPSComputations, CertainlyCloserTellsNothingOfUnusableInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(GPSComputations::certainlyCloser(nan, 0, 0, 0, 1e9));
    EXPECT_FALSE(GPSComputations::certainlyCloser(0, 0, 0, 0, -1.0));
    EXPECT_FALSE(GPSComputations::certainlyCloser(0, 0, 0, 0, 0.0));
    EXPECT_FALSE(GPSComputations::certainlyCloser(0, 0, 0, 0, nan));
    EXPECT_TRUE(GPSComputations::certainlyCloser(0, 0, 0, 0, 1e-3));
    // The antipode is beyond any bound the test can give.
    EXPECT_FALSE(GPSComputations::certainlyCloser(0, 0, 0, 180, 1e12));
}
