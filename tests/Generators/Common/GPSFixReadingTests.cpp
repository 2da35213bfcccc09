#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Generators/Common/GPSComputations.hpp"
#include "Generators/Common/GPSFixReading.hpp"

using namespace veltrana;

namespace {

TimedGPSLocation fixReadingLocation(std::uint32_t ticks, double altitudeLow, double latitude = 47.25,
                                    double longitude = 8.5) {
    TimedGPSLocation location;
    location.ticks = ticks;
    location.location.latitude = latitude;
    location.location.longitude = longitude;
    location.location.altitudeLow = altitudeLow;
    return location;
}

TimedGPSStatus fixReadingStatus(std::uint32_t ticks, std::uint8_t altitudeHigh, std::uint8_t sats = 9) {
    TimedGPSStatus status;
    status.ticks = ticks;
    status.status.altitudeHigh = altitudeHigh;
    status.status.numSats = sats;
    return status;
}

std::vector<std::optional<double>> fixReadingAltitudes(const std::vector<GPSFixReading>& readings) {
    std::vector<std::optional<double>> altitudes;
    for (const GPSFixReading& reading : readings) altitudes.push_back(reading.altitude);
    return altitudes;
}

}  // namespace

TEST(GPSFixReading, AFixNeedsBothCoordinatesFiniteOnTheGlobeAndNonZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double latitude; double longitude; bool fix; };
    const Case cases[] = {
        {47.25, 8.5, true},   {-33.9, -70.6, true}, {90.0, -180.0, true}, {-0.10216667, 0.0, false},
        {0.0, 8.5, false},    {-0.0, 8.5, false},   {0.0, 0.0, false},    {90.5, 8.5, false},
        {47.25, 180.5, false}, {nan, 8.5, false},   {47.25, inf, false},  {-inf, 8.5, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isGPSFix(c.latitude, c.longitude), c.fix) << c.latitude << ',' << c.longitude;
}

TEST(GPSFixReading, PairsTheNearestStatusWithinOneSecondTheEarlierOnATie) {
    const std::vector<TimedGPSStatus> near = {
        fixReadingStatus(1000, 0, 1), fixReadingStatus(1010, 0, 2), fixReadingStatus(1010, 0, 3),
        fixReadingStatus(1200, 0, 4), fixReadingStatus(1300, 0, 5), fixReadingStatus(1500, 0, 7),
        fixReadingStatus(1500, 0, 8), fixReadingStatus(1500, 0, 9), fixReadingStatus(2000, 0, 6)};
    // The same statuses alone, and among many too far away to pair: a short
    // list is searched in turn, a long one by halving.
    std::vector<TimedGPSStatus> padded;
    for (std::uint32_t t = 0; t < 400; t += 10) padded.push_back(fixReadingStatus(t, 0, 20));
    padded.insert(padded.end(), near.begin(), near.end());
    for (std::uint32_t t = 5000; t < 5400; t += 10) padded.push_back(fixReadingStatus(t, 0, 21));
    struct Case { std::uint32_t ticks; int sats; };  // 0: no status
    const Case cases[] = {
        {1480, 9},   // of three at one tick, the last given
        {1000, 1},   // same tick
        {1004, 1},   // nearer the earlier
        {1005, 1},   // tie: the earlier
        {1006, 3},   // nearer the later; of two at one tick, the last given
        {1250, 4},   // tie between 1200 and 1300
        {1350, 5},   // half a second after
        {1650, 0},   // 350 ticks from the nearest: none
        {1899, 0},   // 101 ticks before the next: none
        {1900, 6},   // exactly 1 s before
        {2100, 6},   // exactly 1 s after
        {2101, 0},   // beyond 1 s
        {899, 0},    // before every status, beyond 1 s
    };
    const std::vector<TimedGPSStatus>* lists[] = {&near, &padded};
    for (const auto* statuses : lists) {
        for (const Case& c : cases) {
            const std::vector<TimedGPSLocation> locations = {fixReadingLocation(c.ticks, 500.0)};
            const std::vector<GPSFixReading> readings = readGPSFixes(locations, *statuses);
            ASSERT_EQ(readings.size(), 1u);
            const int sats = readings[0].status ? readings[0].status->numSats : 0;
            EXPECT_EQ(sats, c.sats) << c.ticks << " among " << statuses->size();
        }
    }
}

TEST(GPSFixReading, CrossingAThousandMetresUpAndDownKeepsTheAltitudeContinuous) {
    // Statuses run a few ticks before or after their locations and lag the
    // crossing: the one after 999.8 m still says 0, the one after 1000.4 m
    // already 1 on the way down.
    const std::vector<TimedGPSLocation> locations = {
        fixReadingLocation(100, 990.0), fixReadingLocation(200, 999.8), fixReadingLocation(300, 0.4),
        fixReadingLocation(400, 10.0),  fixReadingLocation(500, 0.4),   fixReadingLocation(600, 999.5),
        fixReadingLocation(700, 980.0)};
    const std::vector<TimedGPSStatus> statuses = {fixReadingStatus(110, 0), fixReadingStatus(195, 0),
                                                  fixReadingStatus(310, 0), fixReadingStatus(390, 1),
                                                  fixReadingStatus(510, 1), fixReadingStatus(605, 1),
                                                  fixReadingStatus(690, 0)};
    const std::vector<GPSFixReading> readings = readGPSFixes(locations, statuses);
    const std::vector<std::optional<double>> expected = {990.0, 999.8, 1000.4, 1010.0, 1000.4, 999.5, 980.0};
    const std::vector<std::optional<double>> actual = fixReadingAltitudes(readings);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(*actual[i], *expected[i], 1e-9) << i;
}

// The thousands a fix takes are those of the paired status or a neighbour,
// whichever composes nearest to the previous fix's altitude (the paired one
// on a tie), however near or far the paired one already lies.
TEST(GPSFixReading, TheThousandsComposeNearestToThePreviousFix) {
    struct Case {
        double previous;  // the first fix's altitude, thousands 2
        double low;       // the second fix's metres below its thousands
        std::uint8_t high;
    };
    const Case cases[] = {
        {2500.0, 899.0, 2}, {2500.0, 900.0, 2}, {2500.0, 901.0, 2}, {2500.0, 99.0, 2},  {2500.0, 100.0, 2},
        {2500.0, 101.0, 2}, {2500.0, 0.0, 3},   {2500.0, 999.9, 1}, {2100.5, 500.5, 2}, {2100.5, 600.5, 2},
        {2100.5, 600.4, 2}, {2100.5, 700.0, 2}, {2000.0, 0.0, 0},   {2999.0, 400.0, 2}, {2999.0, 398.9, 3},
        {2999.0, 399.1, 2}, {2000.0, 600.0, 1}, {2000.0, 400.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous) + " then " + std::to_string(c.low) + " with " + std::to_string(c.high));
        const double first = c.previous - 2000.0;
        const std::vector<TimedGPSLocation> locations = {fixReadingLocation(100, first, 47.25),
                                                         fixReadingLocation(200, c.low, 47.25001)};
        const std::vector<TimedGPSStatus> statuses = {fixReadingStatus(100, 2), fixReadingStatus(200, c.high)};
        const std::vector<GPSFixReading> readings = readGPSFixes(locations, statuses);
        ASSERT_EQ(readings.size(), 2u);
        ASSERT_TRUE(readings[1].altitudeHigh.has_value());
        std::uint8_t nearest = c.high;
        for (int candidate : {c.high - 1, c.high + 1}) {
            if (candidate < 0) continue;
            const double distance = std::fabs(c.low + 1000.0 * candidate - c.previous);
            if (distance < std::fabs(c.low + 1000.0 * nearest - c.previous)) nearest = static_cast<std::uint8_t>(candidate);
        }
        EXPECT_EQ(*readings[1].altitudeHigh, nearest);
    }
}

TEST(GPSFixReading, LocationsBeforeTheFirstStatusTakeItsThousands) {
    // A field at 1,120 m whose receiver sends its first status 30 s late.
    const std::vector<TimedGPSLocation> locations = {fixReadingLocation(100, 120.0), fixReadingLocation(1100, 121.0),
                                                     fixReadingLocation(3100, 125.0), fixReadingLocation(3200, 140.0),
                                                     fixReadingLocation(3500, 160.0)};
    const std::vector<TimedGPSStatus> statuses = {fixReadingStatus(3110, 1)};
    const std::vector<GPSFixReading> readings = readGPSFixes(locations, statuses);
    const std::vector<std::optional<double>> expected = {1120.0, 1121.0, 1125.0, 1140.0, 1160.0};
    EXPECT_EQ(fixReadingAltitudes(readings), expected);
    EXPECT_FALSE(readings[0].status);
    EXPECT_TRUE(readings[2].status);
    EXPECT_FALSE(readings[4].status);  // 390 ticks from the status: the previous fix's thousands

    // Without any status the altitude is the location's own.
    EXPECT_EQ(fixReadingAltitudes(readGPSFixes(locations, {})),
              (std::vector<std::optional<double>>{120.0, 121.0, 125.0, 140.0, 160.0}));
}

TEST(GPSFixReading, ANoFixPreludeIsNoFixAndNoReferenceForTheThousands) {
    // Before its fix the receiver reports one zero coordinate and a stale
    // altitude under a status whose thousands are 0.
    const std::vector<TimedGPSLocation> locations = {fixReadingLocation(100, 0.0, -0.10216667, 0.0),
                                                     fixReadingLocation(200, 0.0, 0.0, 0.0),
                                                     fixReadingLocation(300, 50.0, 47.25, 8.5),
                                                     fixReadingLocation(400, 52.0, 47.25, 8.5)};
    const std::vector<TimedGPSStatus> statuses = {fixReadingStatus(105, 0), fixReadingStatus(205, 0),
                                                  fixReadingStatus(305, 1), fixReadingStatus(405, 1)};
    const std::vector<GPSFixReading> readings = readGPSFixes(locations, statuses);
    EXPECT_FALSE(readings[0].isFix);
    EXPECT_FALSE(readings[1].isFix);
    EXPECT_TRUE(readings[2].isFix);
    // The first fix takes its status's thousands, not the ones nearest the prelude's 0 m.
    EXPECT_EQ(readings[2].altitude, 1050.0);
    EXPECT_EQ(readings[3].altitude, 1052.0);
}

TEST(GPSFixReading, ANonFiniteAltitudeIsNoReadingAndCarriesNothingOn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TimedGPSLocation> locations = {fixReadingLocation(100, 990.0), fixReadingLocation(200, nan),
                                                     fixReadingLocation(300, std::numeric_limits<double>::infinity()),
                                                     fixReadingLocation(400, 2.0)};
    const std::vector<TimedGPSStatus> statuses = {fixReadingStatus(100, 0), fixReadingStatus(400, 1)};
    const std::vector<GPSFixReading> readings = readGPSFixes(locations, statuses);
    EXPECT_EQ(fixReadingAltitudes(readings), (std::vector<std::optional<double>>{990.0, std::nullopt, std::nullopt,
                                                                                 1002.0}));
}

TEST(GPSFixReading, AGarbledRecordIsNoFixAndLeavesTheAltitudesAroundItAlone) {
    // Shaped on a real log: a field at 650 m whose thousands are 0, with one
    // record whose course reads 7110 degrees, its position in the Arctic
    // and its altitude above 13 km (digits that are no decimal digits).
    std::vector<TimedGPSLocation> locations = {fixReadingLocation(100, 653.1, -23.2994517, -47.3748717),
                                               fixReadingLocation(109, 13140.2, 82.1355, -81.181),
                                               fixReadingLocation(110, 654.4, -23.2994450, -47.3748967),
                                               fixReadingLocation(120, 655.8, -23.2994383, -47.3749233)};
    locations[0].location.course = 286.5;
    locations[1].location.course = 7110.0;
    locations[2].location.course = 285.8;
    const std::vector<TimedGPSStatus> statuses = {fixReadingStatus(101, 0), fixReadingStatus(121, 0)};
    const std::vector<GPSFixReading> readings = readGPSFixes(locations, statuses);
    EXPECT_TRUE(readings[0].isFix);
    EXPECT_FALSE(readings[1].isFix);
    EXPECT_EQ(fixReadingAltitudes(readings),
              (std::vector<std::optional<double>>{653.1, std::nullopt, 654.4, 655.8}));
}

TEST(GPSFixReading, ACourseOutsideTheCompassIsNormalisedAndNeverCostsTheFix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double course : {0.0, 359.9, 360.0, nan, inf, -inf, 360.1, 870.0, 7110.0, -0.1, -296.56}) {
        GPSLocationData location;
        location.latitude = 47.25;
        location.longitude = 8.5;
        location.course = course;
        EXPECT_TRUE(isGPSFix(location)) << course;
    }
    struct Case { double course; double normalised; };
    const Case cases[] = {{0.0, 0.0}, {359.9, 359.9}, {360.0, 0.0}, {870.0, 150.0}, {-0.5, 359.5}, {-296.56, 63.44}};
    for (const Case& c : cases) EXPECT_NEAR(normalisedCourse(c.course), c.normalised, 1e-9) << c.course;
}

TEST(GPSFixReading, AJumpIsDecidedAsTheExactDistanceDecidesIt) {
    // Neighbours placed at speeds around the jump speed, from a hair under
    // to a hair over, at gaps under and over a second: every verdict is the
    // one the haversine distance of every pair gives.
    const auto exactJump = [](const TimedGPSPosition& at, const std::vector<TimedGPSPosition>& neighbours) {
        std::size_t far = 0;
        for (const TimedGPSPosition& other : neighbours) {
            const double seconds = std::max(1.0, std::fabs((double(at.ticks) - double(other.ticks)) / 100.0));
            far += GPSComputations::haversineDistance(at.latitude, at.longitude, other.latitude, other.longitude) /
                       seconds >
                   kFastestModelMetresPerSecond;
        }
        return far * 2 > neighbours.size();
    };
    const double metresPerDegree = GPSComputations::haversineDistance(0.0, 0.0, 1.0, 0.0);
    const double speeds[] = {0.0, 3.0, 299.0, 299.9997, 299.99999999, 300.0, 300.00000001, 300.0003, 301.0, 5e5};
    std::size_t jumps = 0;
    std::size_t cases = 0;
    for (double latitude : {-60.5, 0.0, 47.25}) {
        for (std::uint32_t gap : {5u, 100u, 250u}) {
            const double seconds = std::max(1.0, gap / 100.0);
            for (double before : speeds) {
                for (double after : speeds) {
                    const TimedGPSPosition at{1000, latitude, 8.5};
                    const double back = before * seconds / metresPerDegree;
                    const double ahead = after * seconds / metresPerDegree;
                    const std::vector<TimedGPSPosition> neighbours{{1000 - gap, latitude - back, 8.5},
                                                                   {1000 + gap, latitude, 8.5 + ahead * 1.5},
                                                                   {1000 + 2 * gap, latitude + ahead, 8.5}};
                    const bool jump = isGPSJump(at, neighbours);
                    EXPECT_EQ(jump, exactJump(at, neighbours))
                        << latitude << " gap " << gap << " speeds " << before << " / " << after;
                    jumps += jump;
                    ++cases;
                }
            }
        }
    }
    EXPECT_GT(jumps, 0u);
    EXPECT_LT(jumps, cases);
}

TEST(GPSFixReading, APairTheCoordinateBoxPassesIsCloserThanTheJumpSpeedBySecond) {
    // The box test stands in for the distance bound: every pair it passes,
    // at the box's edges, a hair beyond them, at the poles and across the
    // antimeridian, must be one the bound passes at the metres of one second.
    const double edge = kGPSNoJumpDegrees;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double steps[] = {0.0,
                            edge / 2,
                            std::nextafter(edge, 0.0),
                            edge,
                            std::nextafter(edge, 1.0),
                            2 * edge,
                            359.9995,
                            inf,
                            nan};
    const TimedGPSPosition places[] = {{0, 0.0, 0.0},        {0, 47.25, 8.5},        {0, 90.0, 12.0},
                                       {0, -89.9995, -45.0}, {0, 12.5, 179.9995},    {0, -33.0, -179.9995},
                                       {0, 0.0007, 0.0007},  {0, 1e-300, -1e-300}};
    std::size_t passed = 0;
    std::size_t failed = 0;
    for (const TimedGPSPosition& at : places) {
        for (double dLat : steps) {
            for (double dLon : steps) {
                for (double sign : {1.0, -1.0}) {
                    const TimedGPSPosition other{100, at.latitude + sign * dLat, at.longitude - sign * dLon};
                    const bool inBox = certainlyNoJumpApart(at, other);
                    const bool closer = GPSComputations::certainlyCloser(at.latitude, at.longitude, other.latitude,
                                                                         other.longitude, kFastestModelMetresPerSecond);
                    if (inBox) {
                        EXPECT_TRUE(closer) << at.latitude << "," << at.longitude << " by " << dLat << "," << dLon;
                        EXPECT_LT(GPSComputations::haversineDistance(at.latitude, at.longitude, other.latitude,
                                                                     other.longitude),
                                  kFastestModelMetresPerSecond);
                    }
                    const bool outside = std::fabs(dLat) > 1.01 * edge || std::fabs(dLon) > 1.01 * edge ||
                                         std::isnan(dLat) || std::isnan(dLon);
                    if (outside) {
                        EXPECT_FALSE(inBox) << dLat << "," << dLon;
                    }
                    passed += inBox;
                    failed += !inBox;
                }
            }
        }
    }
    EXPECT_GT(passed, 0u);
    EXPECT_GT(failed, 0u);
    // Exactly at the edge from a position the subtraction keeps exact, the box holds; a hair beyond, it does not.
    EXPECT_TRUE(certainlyNoJumpApart({0, 0.0, 0.0}, {0, edge, -edge}));
    EXPECT_FALSE(certainlyNoJumpApart({0, 0.0, 0.0}, {0, std::nextafter(edge, 1.0), 0.0}));
    EXPECT_FALSE(certainlyNoJumpApart({0, 0.0, 0.0}, {0, 0.0, -std::nextafter(edge, 1.0)}));
    EXPECT_FALSE(certainlyNoJumpApart({0, 12.5, 179.9995}, {0, 12.5, -179.9995}));
}
