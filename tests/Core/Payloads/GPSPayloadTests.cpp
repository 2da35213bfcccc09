#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "Core/Payloads/BCD.hpp"
#include "Core/Payloads/GPSAltitude.hpp"
#include "Core/Payloads/SensorPayload.hpp"
#include "PayloadTestSupport.hpp"

using namespace veltrana;
using test::payload;

TEST(BCDText, NibblesAboveNineGiveTwoCharacters) {
    EXPECT_EQ(bcd::text({0x47}), "47");
    EXPECT_EQ(bcd::text({0xA5}), "105");
    EXPECT_EQ(bcd::text({0xFF}), "1515");
    EXPECT_EQ(bcd::text({0x12, 0x34, 0x0A}), "1234010");
}

TEST(BCDText, SplitIntoWholeAndDecimals) {
    EXPECT_EQ(bcd::split("12345", 1).whole, "1234");
    EXPECT_EQ(bcd::split("12345", 1).decimals, "5");
    EXPECT_EQ(bcd::split("123", 4).whole, "0");
    EXPECT_EQ(bcd::split("123", 4).decimals, "123");
    EXPECT_EQ(bcd::parseUInt8("255"), 255);
    EXPECT_EQ(bcd::parseUInt8("256"), 0);
    EXPECT_EQ(bcd::parseUInt8(""), 0);
    EXPECT_EQ(bcd::parseNumber("12.5"), 12.5);
    EXPECT_EQ(bcd::parseNumber("1.2.3"), 0.0);
}

// Proper BCD digits are decoded as numbers, everything else through the
// texts; for digits both must give the very same doubles. Checked against
// the text rule over every two-byte value and many coordinates.
TEST(BCDDigits, NumbersEqualTheTextRuleForEveryDigitPattern) {
    auto bcdByte = [](unsigned twoDigits) { return static_cast<std::uint8_t>((twoDigits / 10) << 4 | twoDigits % 10); };
    EXPECT_EQ(bcd::digits({0x12, 0x34}), std::optional<std::uint32_t>(1234));
    EXPECT_EQ(bcd::digits({0x1A}), std::nullopt);
    EXPECT_EQ(bcd::digits({0x99, 0x99, 0x99, 0x99}), std::optional<std::uint32_t>(99999999));
    // Every byte in every place of four: its digits there, or nothing for a nibble of 10 to 15.
    for (unsigned b = 0; b < 256; ++b) {
        const bool proper = (b >> 4) < 10 && (b & 0x0F) < 10;
        for (unsigned at = 0; at < 4; ++at) {
            std::uint8_t bytes[4] = {0x98, 0x76, 0x54, 0x32};
            bytes[at] = static_cast<std::uint8_t>(b);
            std::uint32_t expected = 0;
            for (std::uint8_t byte : bytes) expected = expected * 100 + (byte >> 4) * 10 + (byte & 0x0F);
            ASSERT_EQ(bcd::digits({bytes[0], bytes[1], bytes[2], bytes[3]}),
                      proper ? std::optional<std::uint32_t>(expected) : std::nullopt)
                << b << " at " << at;
        }
    }
    for (unsigned n = 0; n < 10000; ++n) {
        const std::uint8_t high = bcdByte(n / 100);
        const std::uint8_t low = bcdByte(n % 100);
        const double byText = bcd::decimalValue(bcd::text({high, low}), 1);
        const GPSStatusData status = *GPSStatusData::from(payload({low, high, 0, 0, 0, 0, high, low}));
        ASSERT_EQ(status.speed, byText) << n;
        ASSERT_EQ(status.numSats, bcd::parseUInt8(bcd::text({high})));
        const GPSLocationData location =
            *GPSLocationData::from(payload({low, high, 0, 0, 0, 0, 0, 0, 0, 0, low, high, 0, GPSLocationData::kNorth | GPSLocationData::kEast}));
        ASSERT_EQ(location.altitudeLow, byText) << n;
        ASSERT_EQ(location.course, byText) << n;
    }
    for (unsigned i = 0; i < 200000; ++i) {
        const std::uint32_t value = (i * 2654435761u) % 100000000u;  // spread over all eight digits
        const std::uint8_t b5 = bcdByte(value / 1000000), b4 = bcdByte(value / 10000 % 100),
                           b3 = bcdByte(value / 100 % 100), b2 = bcdByte(value % 100);
        const std::string text = bcd::text({b5, b4, b3, b2});
        const double expected = bcd::parseNumber(text.substr(0, 2)) +
                                bcd::parseNumber(text.substr(2, 2) + "." + text.substr(4)) / 60.0;
        const GPSLocationData location =
            *GPSLocationData::from(payload({0, 0, b2, b3, b4, b5, b2, b3, b4, b5, 0, 0, 0, GPSLocationData::kNorth | GPSLocationData::kEast}));
        ASSERT_EQ(location.latitude, expected) << value;
        ASSERT_EQ(location.longitude, expected) << value;
    }
}

TEST(GPSStatusDecoding, SatellitesAndAltitudeHigh) {
    GPSStatusData s = *GPSStatusData::from(payload({0, 0, 0, 0, 0, 0, 0x09, 0x01}));
    EXPECT_EQ(s.numSats, 9);
    EXPECT_EQ(s.altitudeHigh, 1);
    EXPECT_FALSE(s.distance);
}

TEST(GPSStatusDecoding, NibblesAboveNine) {
    // 0xFF reads as 1515, which does not fit 8 bits; 0x1A reads as 110, which does.
    GPSStatusData s = *GPSStatusData::from(payload({0x00, 0x00, 0, 0, 0, 0, 0xFF, 0x1A}));
    EXPECT_EQ(s.numSats, 0);
    EXPECT_EQ(s.altitudeHigh, 110);
    // Speed digits 00 and 1011: the point goes before the last character.
    EXPECT_DOUBLE_EQ(GPSStatusData::from(payload({0xAB, 0x00}))->speed, 101.1);
    // A longer time text keeps everything after the seconds as the fraction.
    EXPECT_EQ(GPSStatusData::from(payload({0, 0, 0x37, 0x09, 0x05, 0xFF}))->timeUTC, "15:15:05.0937");
    EXPECT_EQ(GPSStatusData::from(payload({0, 0, 0xA0, 0x09, 0x05, 0x14}))->timeUTC, "14:05:09.100");
}

TEST(GPSStatusDecoding, SpeedAndTime) {
    GPSStatusData s = *GPSStatusData::from(payload({0x12, 0x34, 0x37, 0x09, 0x05, 0x14}));
    EXPECT_DOUBLE_EQ(s.speed, 341.2);
    EXPECT_EQ(s.timeUTC, "14:05:09.37");
    EXPECT_EQ(GPSStatusData::from(payload({}))->timeUTC, "00:00:00.00");
}

TEST(GPSLocationDecoding, LatitudeFromDegreesAndMinutes) {
    GPSLocationData l = *GPSLocationData::from(payload({0, 0, 0x34, 0x12, 0x36, 0x47, 0, 0, 0, 0, 0, 0, 0, 0x01}));
    EXPECT_NEAR(l.latitude, 47.6020567, 5e-8);
    EXPECT_EQ(l.altitudeHigh, 0);
}

TEST(GPSLocationDecoding, HemisphereFlags) {
    // Latitude 47°36.1234', longitude 22°10.0000' with and without the hundreds flag.
    auto decode = [](int flags) {
        return *GPSLocationData::from(
            payload({0, 0, 0x34, 0x12, 0x36, 0x47, 0x00, 0x00, 0x10, 0x22, 0, 0, 0, flags}));
    };
    GPSLocationData southWest = decode(0x00);
    EXPECT_LT(southWest.latitude, 0);
    EXPECT_NEAR(southWest.longitude, -22.1666667, 5e-8);
    GPSLocationData northEast = decode(0x03);
    EXPECT_GT(northEast.latitude, 0);
    EXPECT_NEAR(northEast.longitude, 22.1666667, 5e-8);
    EXPECT_NEAR(decode(0x07).longitude, 122.1666667, 5e-8);
    EXPECT_NEAR(decode(0x05).longitude, -122.1666667, 5e-8);
    EXPECT_EQ(decode(0x07).flags, 0x07);
}

TEST(GPSLocationDecoding, LongitudeOutOfRangeIsFoldedBack) {
    // 99°59.9999' plus the hundreds flag is almost 200°: west gives about −200,
    // folded to about −100; east gives about 200, folded to about 100.
    const double magnitude = 99.0 + 59.9999 / 60.0;
    const auto digits = payload({0, 0, 0, 0, 0, 0, 0x99, 0x99, 0x59, 0x99, 0, 0, 0, 0x04});
    EXPECT_NEAR(GPSLocationData::from(digits)->longitude, -magnitude, 1e-9);
    auto east = digits;
    east[13] = 0x06;
    EXPECT_NEAR(GPSLocationData::from(east)->longitude, magnitude, 1e-9);
}

TEST(GPSLocationDecoding, NibblesAboveNineFollowTheTextRules) {
    // d5 = 0xA0 makes the latitude text 100361234: degrees "10", minutes "036.1234".
    GPSLocationData lat = *GPSLocationData::from(payload({0, 0, 0x34, 0x12, 0x36, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0x01}));
    EXPECT_NEAR(lat.latitude, 10.0 + 36.1234 / 60.0, 1e-9);
    // d9 = 0x2B: longitude text 211100000, whole part 21110: degrees "21", minutes "11".
    GPSLocationData lon = *GPSLocationData::from(payload({0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x2B, 0, 0, 0, 0x02}));
    EXPECT_NEAR(lon.longitude, 21.0 + 11.0 / 60.0, 1e-9);
    // Altitude digits 0xFF 0x99: text 991515, so 99151.5 m as the low part.
    EXPECT_DOUBLE_EQ(GPSLocationData::from(payload({0xFF, 0x99}))->altitudeLow, 99151.5);
    // HDOP nibbles are an integer part and tenths, even above nine.
    EXPECT_DOUBLE_EQ(GPSLocationData::from(payload({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x15}))->HDOP, 1.5);
    EXPECT_DOUBLE_EQ(GPSLocationData::from(payload({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAF}))->HDOP, 11.5);
}

TEST(GPSLocationDecoding, AltitudeAndCourse) {
    GPSLocationData l = *GPSLocationData::from(payload({0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x27, 0, 0x80}));
    EXPECT_DOUBLE_EQ(l.altitudeLow, 123.4);  // flag bit 7 does not make it negative
    EXPECT_DOUBLE_EQ(l.course, 275.5);
    EXPECT_DOUBLE_EQ(l.altitude(), 123.4);
}

TEST(GPSAltitude, GrowsByOneThousandPerHighStep) {
    EXPECT_DOUBLE_EQ(composeGPSAltitude(123.4, 0), 123.4);
    EXPECT_DOUBLE_EQ(composeGPSAltitude(123.4, 1), 1123.4);
    EXPECT_DOUBLE_EQ(composeGPSAltitude(999.9, 1) + 0.1, composeGPSAltitude(0.0, 2));
    GPSLocationData l;
    l.altitudeLow = 50.0;
    l.altitudeHigh = 3;
    EXPECT_DOUBLE_EQ(l.altitude(), 3050.0);
}
