/*
 * Checks the value types that carry altitudes and their calibration: derived heights, texts, JSON
 * and equality. A data point yields a height above ground only from a raw value and a correction
 * together. A calibration is written to JSON under its method's raw text and read back strictly,
 * with any defect reported as a DomainError. Absent optional values stay distinct from zero
 * throughout, in derived heights, in descriptions and in hashing.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Core/Support/DomainError.hpp"
#include "Generators/Common/AltitudeCalibration.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"
#include "Generators/Common/AltitudeReading.hpp"
#include "Generators/Common/SessionAltitudeData.hpp"

namespace veltrana {
namespace {

// The correction is added to the raw value, 120 + (-100) = 20 m, and feet follow from that result.
// The GPS side has a raw value but no correction, so it gives nothing instead of passing 130 m off
// as a height above ground.
TEST(AltitudeDataPoint, HeightAboveGroundNeedsRawValueAndCorrection) {
    AltitudeDataPoint point{4.5, 120.0, -100.0, 130.0, std::nullopt};
    EXPECT_EQ(point.barometricAGLMeters(), 20.0);
    EXPECT_DOUBLE_EQ(*point.barometricAGLFeet(), 20.0 * 3.28084);
    EXPECT_FALSE(point.gpsAGLMeters());
    EXPECT_FALSE(point.gpsAGLFeet());

    AltitudeDataPoint rawOnly{1.0, 50.0, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(rawOnly.barometricAGLMeters());
    EXPECT_FALSE(rawOnly.barometricAGLFeet());
}

// The raw text is the form stored in JSON and must map back to the same method; the description is
// for display, as in the summary. Changing a raw text would make saved calibrations unreadable.
TEST(CalibrationMethod, RawTextsAndDescriptions) {
    struct Case {
        CalibrationMethod method;
        const char* text;
        const char* description;
    };
    for (const Case& c : {Case{CalibrationMethod::altZero, "altZero", "AltZero Message"},
                          Case{CalibrationMethod::groundDetection, "groundDetection", "Ground Detection Algorithm"},
                          Case{CalibrationMethod::manual, "manual", "Manual Correction"},
                          Case{CalibrationMethod::none, "none", "No Calibration"}}) {
        EXPECT_EQ(toText(c.method), c.text);
        EXPECT_EQ(description(c.method), c.description);
        EXPECT_EQ(calibrationMethodFromText(c.text), c.method);
    }
    // The lookup is case-sensitive, and unknown text gives no value instead of falling back to the
    // method for no calibration.
    EXPECT_FALSE(calibrationMethodFromText("AltZero"));
    EXPECT_FALSE(calibrationMethodFromText(""));
}

// Feet are converted from the metres: -12.5 * 3.28084 = -41.01, shown as -41.0. The raw readings
// are not part of the summary.
TEST(AltitudeCalibration, SummaryHasFourLines) {
    AltitudeCalibration calibration{CalibrationMethod::groundDetection, -12.5, 3.2, 10, {12.5}};
    EXPECT_EQ(calibration.summary(),
              "Method: Ground Detection Algorithm\nCorrection: -12.5m (-41.0ft)\nTimestamp: 3.20s\nSamples: 10");
}

// The ordered JSON type keeps insertion order, so the dumped text can be compared as a whole. The
// plain type sorts its keys, so the second read also shows that decoding does not depend on their
// order.
TEST(AltitudeCalibration, JSONHasExactlyTheFiveKeysInOrderAndReadsBack) {
    AltitudeCalibration calibration{CalibrationMethod::altZero, -101.25, 12.0, 3, {101.0, 101.5, 101.25}};
    nlohmann::ordered_json json = calibration.toJSON();
    EXPECT_EQ(json.dump(), R"({"method":"altZero","correctionMeters":-101.25,"timestamp":12.0,"sampleCount":3,)"
                           R"("rawReadingsUsed":[101.0,101.5,101.25]})");
    EXPECT_EQ(AltitudeCalibration::fromJSON(json), calibration);
    EXPECT_EQ(AltitudeCalibration::fromJSON(nlohmann::json::parse(json.dump())), calibration);
}

TEST(AltitudeCalibration, DecodingNeedsAllFiveKeysAndAKnownMethod) {
    // Whole numbers are accepted where a double is expected, and a zero sample count with an empty
    // list is valid.
    const char* complete =
        R"({"method":"manual","correctionMeters":1.5,"timestamp":0,"sampleCount":0,"rawReadingsUsed":[]})";
    AltitudeCalibration manual = AltitudeCalibration::fromJSON(nlohmann::json::parse(complete));
    EXPECT_EQ(manual.method, CalibrationMethod::manual);
    EXPECT_EQ(manual.correctionMeters, 1.5);

    for (const char* key : {"method", "correctionMeters", "timestamp", "sampleCount", "rawReadingsUsed"}) {
        // Parsed afresh for each key, so that exactly one is missing at a time.
        nlohmann::json json = nlohmann::json::parse(complete);
        json.erase(key);
        EXPECT_THROW(AltitudeCalibration::fromJSON(json), DomainError) << key;
    }
    // In turn: an unknown method, a number given as text, a fractional sample count, a list
    // element that is not a number, and an array in place of the object. Each must surface as a
    // DomainError and not as the JSON library's own exception.
    for (const char* bad :
         {R"({"method":"bogus","correctionMeters":1,"timestamp":0,"sampleCount":0,"rawReadingsUsed":[]})",
          R"({"method":"none","correctionMeters":"1","timestamp":0,"sampleCount":0,"rawReadingsUsed":[]})",
          R"({"method":"none","correctionMeters":1,"timestamp":0,"sampleCount":1.5,"rawReadingsUsed":[]})",
          R"({"method":"none","correctionMeters":1,"timestamp":0,"sampleCount":0,"rawReadingsUsed":["x"]})",
          R"([1,2,3])"}) {
        EXPECT_THROW(AltitudeCalibration::fromJSON(nlohmann::json::parse(bad)), DomainError) << bad;
    }
    try {
        AltitudeCalibration::fromJSON(
            nlohmann::json::parse(R"({"method":"altZero","correctionMeters":1,"timestamp":0,"sampleCount":0})"));
        // Reached only if decoding did not throw.
        FAIL();
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), "AltitudeCalibration");
        // The message must name the missing key, so that a damaged file can be diagnosed from the
        // error alone.
        EXPECT_NE(std::string(error.what()).find("rawReadingsUsed"), std::string::npos);
    }
}

TEST(AltitudeSource, Texts) {
    EXPECT_EQ(description(AltitudeSource::barometric), "Barometric (VarioAltimeter)");
    EXPECT_EQ(description(AltitudeSource::gps), "GPS Elevation");
    EXPECT_EQ(typicalAccuracy(AltitudeSource::barometric),
              "\u00b10.3-0.6m (\u00b11-2ft) - Excellent for relative changes, affected by weather");
    EXPECT_EQ(typicalAccuracy(AltitudeSource::gps),
              "\u00b15-15m (\u00b115-50ft) - Good for absolute position, weather-independent");
    EXPECT_EQ(suitableFor(AltitudeSource::barometric), "Flight detection (takeoff/landing), precise altitude changes");
    EXPECT_EQ(suitableFor(AltitudeSource::gps), "Geographic positioning, mapping, GPX export");
}

// The stored value is in metres and is converted only for output: 10 * 3.28084 = 32.8084, cut to
// the requested number of decimals. The plain description uses feet with one decimal.
TEST(AltitudeReadings, FormattingInMetresAndFeet) {
    BarometricAltitude baro{10.0, AltitudeSource::barometric};
    EXPECT_EQ(baro.formatted(AltitudeUnit::feet, 1), "32.8ft");
    EXPECT_EQ(baro.formatted(AltitudeUnit::meters, 2), "10.00m");
    EXPECT_EQ(baro.formatted(AltitudeUnit::meters, 0), "10m");
    EXPECT_EQ(baro.description(), "32.8ft (barometric)");

    GPSElevation gps{100.0, AltitudeSource::gps, 5.0};
    // The accuracy is converted to the same unit as the altitude, 5 m becoming 16.4 ft, and is
    // left out when not asked for or not known.
    EXPECT_EQ(gps.formatted(AltitudeUnit::feet, 1, true), "328.1ft (\u00b116.4ft)");
    EXPECT_EQ(gps.formatted(AltitudeUnit::feet, 1, false), "328.1ft");
    EXPECT_EQ(gps.description(), "328.1ft (\u00b116.4ft) (GPS)");
    EXPECT_EQ((GPSElevation{100.0, AltitudeSource::gps, std::nullopt}).description(), "328.1ft (GPS)");
}

// The GPS accuracy of 4.0 m does not appear in the combined text. The difference needs both
// sensors and is given in metres, 100 - 90 = 10.0, although the altitudes beside it are in feet.
TEST(AltitudeReadings, DescriptionListsThePartsPresent) {
    AltitudeReading gpsOnly{1.0, std::nullopt, GPSElevation{100.0, AltitudeSource::gps, 4.0}};
    EXPECT_EQ(gpsOnly.description(), "GPS: 328.1ft");
    AltitudeReading both{1.0, BarometricAltitude{100.0, AltitudeSource::barometric},
                         GPSElevation{90.0, AltitudeSource::gps, std::nullopt}};
    EXPECT_EQ(both.description(), "Baro: 328.1ft, GPS: 295.3ft, \u0394: 10.0m");
    AltitudeReading baroOnly{1.0, BarometricAltitude{-2.0, AltitudeSource::barometric}, std::nullopt};
    EXPECT_EQ(baroOnly.description(), "Baro: -6.6ft");
    EXPECT_EQ(AltitudeReading{}.description(), "No altitude data");
}

// Of four insertions only the exact repeat collapses. An unknown accuracy differs from an accuracy
// of 0.0, and the source counts even when the numbers agree.
TEST(AltitudeReadings, EqualityAndHashingCoverEveryField) {
    std::unordered_set<GPSElevation> elevations;
    elevations.insert({100.0, AltitudeSource::gps, std::nullopt});
    elevations.insert({100.0, AltitudeSource::gps, std::nullopt});
    elevations.insert({100.0, AltitudeSource::gps, 0.0});
    elevations.insert({100.0, AltitudeSource::barometric, std::nullopt});
    EXPECT_EQ(elevations.size(), 3u);
    EXPECT_NE((GPSElevation{100.0, AltitudeSource::gps, std::nullopt}),
              (GPSElevation{100.0, AltitudeSource::gps, 0.0}));

    std::unordered_set<BarometricAltitude> altitudes{
        {1.0, AltitudeSource::barometric}, {1.0, AltitudeSource::barometric}, {1.0, AltitudeSource::gps}};
    EXPECT_EQ(altitudes.size(), 2u);
}

}  // namespace
}  // namespace veltrana
