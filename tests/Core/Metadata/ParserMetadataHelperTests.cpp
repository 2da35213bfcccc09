/*
 * Checks how a metadata helper turns display values back into raw ones, what it reports about a
 * parameter's encoding, and what it prints when a lookup fails. The tests that need known
 * parameters build the helper over a six-entry registry written as text into a temporary
 * directory. Printed output is compared as a whole string, so a capture has to be open before the
 * calls it judges, and an extra or absent message fails the test just as a wrong value does.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Metadata/ParserMetadataHelper.hpp"

using namespace veltrana;
using veltrana::test::metadataManagerFromText;
using veltrana::test::metadataParameterMember;
using veltrana::test::metadataRegistryDocument;
using veltrana::test::StdoutCapture;
using veltrana::test::TempDir;

namespace {

// The entries cover each encoding the tests ask about: scaled, offsetScaled, offset, bcd, raw and
// computed. RX_TELEM.A is looked up by its key, not by its field rx1_frameloss, and it alone is
// given no markers.
std::shared_ptr<const ParameterRegistryManager> helperRegistry(const TempDir& dir) {
    // Float and int32 are left out on purpose: GPS.speed and GPS.raw carry this list yet must end
    // up without a marker.
    const std::string markers = R"("invalidMarkers": {"uint8": 255, "uint16": 65535, "int16": -1})";
    return metadataManagerFromText(
        dir, metadataRegistryDocument(
                 metadataParameterMember("ESC.voltage", "ESC", "voltage", "uint16", "V", 2,
                                         R"({"type": "scaled", "factor": 0.1})", markers) +
                 ", " +
                 metadataParameterMember("VARIO.altitude", "VARIO", "altitude", "int16", "m", 1,
                                         R"({"type": "offsetScaled", "offset": 100, "factor": 0.5})", markers) +
                 ", " +
                 metadataParameterMember("RX_TELEM.A", "RX_TELEM", "rx1_frameloss", "uint16", "dBm", 0,
                                         R"({"type": "offset", "value": -128})") +
                 ", " +
                 metadataParameterMember("GPS.speed", "GPS", "speed", "float", "kn", 1,
                                         R"({"type": "bcd", "decimals": 1})", markers) +
                 ", " +
                 metadataParameterMember("GPS.raw", "GPS", "raw", "int32", "", -3, R"({"type": "raw"})", markers) +
                 ", " +
                 metadataParameterMember("ESC.RPM", "ESC", "RPM", "uint16", "RPM", 0,
                                         R"({"type": "computed", "formula": "motorPoles"})", markers)));
}

}  // namespace

TEST(ParserMetadataEncoding, InvertsEachEncodingWithoutRounding) {
    TempDir dir;
    ParserMetadataHelper helper(helperRegistry(dir));
    StdoutCapture capture;
    // The exact quotient is expected; in doubles it falls just short of 126, so a helper that
    // rounded would fail here and on the next line.
    EXPECT_EQ(helper.encodeValue(12.6, "ESC", "voltage"), 12.6 / 0.1);
    EXPECT_NE(helper.encodeValue(12.6, "ESC", "voltage"), 126.0);
    EXPECT_EQ(helper.encodeValue(50.0, "VARIO", "altitude"), 0.0);  // 50 ÷ 0.5 − 100
    // A single dotted name works like the two-part form: -70 − (-128) = 58.
    EXPECT_EQ(helper.encodeValue(-70.0, "RX_TELEM.A"), 58.0);
    // Raw passes the value through, even a fraction that an int32 field could not hold.
    EXPECT_EQ(helper.encodeValue(7.5, "GPS", "raw"), 7.5);
    // The bcd and computed encodings give no value, and the empty output expected below shows that
    // this is silent, unlike a missing parameter.
    EXPECT_FALSE(helper.encodeValue(12.0, "GPS", "speed"));
    EXPECT_FALSE(helper.encodeValue(12.0, "ESC", "RPM"));
    EXPECT_EQ(capture.finish(), "");
}

TEST(ParserMetadataEncoding, MissingParametersAndBadKeysAreReportedEachTime) {
    TempDir dir;
    ParserMetadataHelper helper(helperRegistry(dir));
    StdoutCapture capture;
    EXPECT_FALSE(helper.encodeValue(1.0, "ESC", "current"));
    // The repeat must print again, so a message is not held back after its first appearance.
    EXPECT_FALSE(helper.encodeValue(1.0, "ESC", "current"));
    EXPECT_FALSE(helper.encodeValue(1.0, "ESC"));
    EXPECT_FALSE(helper.encodeValue(1.0, "ESC.voltage.x"));
    // Five calls but four expected lines: asking for encoding info with a bad name returns nothing
    // and prints nothing.
    EXPECT_FALSE(helper.getEncodingInfo("ESC"));
    EXPECT_EQ(capture.finish(),
              "[ParserMetadataHelper] No metadata found for ESC.current\n"
              "[ParserMetadataHelper] No metadata found for ESC.current\n"
              "[ParserMetadataHelper] Invalid internal name: ESC\n"
              "[ParserMetadataHelper] Invalid internal name: ESC.voltage.x\n");
}

TEST(ParserMetadataEncoding, UnloadedRegistryIsAMissingParameter) {
    TempDir dir;
    StdoutCapture capture;
    auto unloaded = ParameterRegistryManager::load(ParameterRegistryManager::SearchOrder::engine, {});
    ParserMetadataHelper helper(unloaded);
    // Ends the first capture and drops whatever loading printed, so the second one holds the
    // helper's messages alone.
    capture.finish();
    StdoutCapture second;
    EXPECT_FALSE(helper.encodeValue(12.6, "ESC", "voltage"));
    EXPECT_FALSE(helper.getEncodingInfo("ESC", "voltage"));
    EXPECT_FALSE(helper.getScaleFactor("ESC", "voltage"));
    EXPECT_FALSE(helper.getDisplayUnit("ESC", "voltage"));
    // Only encodeValue reports the missing parameter; the three getters after it stay silent.
    EXPECT_EQ(second.finish(), "[ParserMetadataHelper] No metadata found for ESC.voltage\n");
}

TEST(ParserMetadataEncoding, EncodingInfoCarriesTheMarkerOfTheOwnStorageType) {
    TempDir dir;
    ParserMetadataHelper helper(helperRegistry(dir));
    std::optional<EncodingInfo> voltage = helper.getEncodingInfo("ESC", "voltage");
    ASSERT_TRUE(voltage);
    EXPECT_EQ(voltage->storageType, ParameterDataType::uint16);
    EXPECT_EQ(voltage->invalidMarker, InvalidMarkerValue(std::uint16_t{65535}));
    // The doubled dot still finds VARIO.altitude, whereas a third name part is refused.
    EXPECT_EQ(helper.getEncodingInfo("VARIO..altitude")->invalidMarker, InvalidMarkerValue(std::int16_t{-1}));
    // Markers listed, but none for these storage types.
    EXPECT_FALSE(helper.getEncodingInfo("GPS", "speed")->invalidMarker);
    EXPECT_FALSE(helper.getEncodingInfo("GPS", "raw")->invalidMarker);
    EXPECT_FALSE(helper.getEncodingInfo("RX_TELEM", "A")->invalidMarker);
    EXPECT_FALSE(helper.getEncodingInfo("ESC", "current"));
}

TEST(ParserMetadataEncoding, SingleDetailsFollowTheEncoding) {
    TempDir dir;
    ParserMetadataHelper helper(helperRegistry(dir));
    EXPECT_EQ(helper.getScaleFactor("ESC", "voltage"), 0.1);
    EXPECT_EQ(helper.getScaleFactor("VARIO", "altitude"), 0.5);
    EXPECT_FALSE(helper.getScaleFactor("RX_TELEM", "A"));
    EXPECT_EQ(helper.getOffset("RX_TELEM", "A"), -128.0);
    EXPECT_EQ(helper.getOffset("VARIO", "altitude"), 100.0);
    EXPECT_FALSE(helper.getOffset("ESC", "voltage"));
    // A missing parameter and an encoding without an offset give the same empty result, so a
    // caller cannot tell them apart here.
    EXPECT_FALSE(helper.getOffset("ESC", "missing"));
    EXPECT_EQ(helper.getDisplayUnit("RX_TELEM", "A"), PhysicalUnit::decibelsMilliwatt);
    EXPECT_EQ(helper.getDisplayPrecision("GPS", "raw"), -3);  // as in the file; formatting clamps
}

TEST(ParserMetadataEncoding, DefaultHelperUsesTheEnginesRegistry) {
    ParserMetadataHelper helper;
    EXPECT_EQ(helper.registry(), ParameterRegistryManager::engineShared());
}
