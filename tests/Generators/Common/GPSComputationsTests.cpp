#include <gtest/gtest.h>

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
