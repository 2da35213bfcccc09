/*
 * Checks how a sensor record and a registry entry become display text or a bare number. A small
 * registry is written to the test's temp folder and loaded, and the extractor then combines its
 * entries with a sample record and, for the motor speed formula, a pole count handed over in an
 * ExtractionContext. Failures come back as fixed words in the text form and as an empty result in
 * the numeric form, so many cases assert both. The word tells which step stopped: name splitting,
 * registry lookup, reading the value, range or formula.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Metadata/MetadataValueExtractor.hpp"

using namespace veltrana;
using veltrana::test::metadataManagerFromText;
using veltrana::test::metadataParameterMember;
using veltrana::test::metadataRegistryDocument;
using veltrana::test::TempDir;

namespace {

// ESC parameters: a motor speed, a voltage with a range and marker, and
// computed entries with other formulas.
std::shared_ptr<const ParameterRegistryManager> escRegistry(const TempDir& dir) {
    const std::string markers = R"("invalidMarkers": {"uint16": 65535})";
    return metadataManagerFromText(
        dir,
        metadataRegistryDocument(
            metadataParameterMember("ESC.RPM", "ESC", "RPM", "uint16", "RPM", 0,
                                    R"j({"type": "computed", "formula": "RPM * 10 / (motorPoles / 2)"})j", markers) +
            ", " +
            metadataParameterMember("ESC.voltage", "ESC", "voltage", "uint16", "V", 2,
                                    R"({"type": "scaled", "factor": 0.01})",
                                    markers + R"(, "displayRange": {"min": 0, "max": 30})") +
            ", " +
            metadataParameterMember("ESC.current", "ESC", "current", "uint16", "A", 1,
                                    R"({"type": "computed", "formula": "altitudeHigh * motorPoles"})") +
            ", " +
            metadataParameterMember("ESC.temperatureFET", "ESC", "temperatureFET", "uint16", "°C", 1,
                                    R"({"type": "computed", "formula": "altitudeHigh * 1000 + altitudeLow"})") +
            ", " +
            metadataParameterMember("ESC.throttle", "ESC", "throttle", "uint8", "%", 0,
                                    R"({"type": "computed", "formula": "throttle / 2"})") +
            ", " +
            // A parameter of the ESC pointing at a field only the variometer has.
            metadataParameterMember("ESC.altitude", "ESC", "altitude", "int16", "m", 1,
                                    R"({"type": "scaled", "factor": 0.1})")));
}

// Raw values are picked for easy arithmetic: voltage 1234 at factor 0.01 shows as 12.34 V, and RPM
// 700 becomes 7000 before the division by pole pairs.
ESCData escSample() {
    ESCData esc;
    esc.RPM = 700;
    esc.voltage = 1234;
    esc.current = 3;
    esc.temperatureFET = 250;
    esc.throttle = 20;
    return esc;
}

// An empty count still yields a context object, which is a different input from passing no context
// at all; the motor speed test covers both.
ExtractionContext poles(std::optional<std::int64_t> count) { return ExtractionContext{count, std::nullopt}; }

}  // namespace

TEST(MetadataValueExtraction, MotorSpeedDividesByPolePairs) {
    TempDir dir;
    MetadataValueExtractor x(escRegistry(dir));
    const SensorPayload esc = escSample();
    const ExtractionContext p14 = poles(14), p1 = poles(1), p0 = poles(0), pNegative = poles(-2), pNone = poles({});
    EXPECT_EQ(x.extractValue(esc, "ESC", "RPM", &p14), "1000 RPM");  // 7000 ÷ 7
    EXPECT_EQ(x.extractValue(esc, "ESC", "RPM", &p1), "14000 RPM");  // 7000 ÷ 0.5
    // Without a positive pole count there is no usable divisor, so zero, negative and absent
    // counts, and a missing context, give no reading rather than an infinite or negative speed.
    EXPECT_EQ(x.extractValue(esc, "ESC", "RPM", &p0), "N/A");
    EXPECT_EQ(x.extractValue(esc, "ESC", "RPM", &pNegative), "N/A");
    EXPECT_EQ(x.extractValue(esc, "ESC", "RPM", &pNone), "N/A");
    EXPECT_EQ(x.extractValue(esc, "ESC", "RPM"), "N/A");

    EXPECT_EQ(x.extractNumericValue(esc, "ESC", "RPM", &p14), 1000.0);
    EXPECT_FALSE(x.extractNumericValue(esc, "ESC", "RPM", &p0));

    ESCData stalled = escSample();
    // The pole count is valid here, so the N/A can only come from the 65535 marker; as an ordinary
    // number it would have given 655350 / 7, about 93621 RPM.
    stalled.RPM = 0xFFFF;
    EXPECT_EQ(x.extractValue(stalled, "ESC", "RPM", &p14), "N/A");
}

TEST(MetadataValueExtraction, FormulasAreRecognisedNotEvaluated) {
    TempDir dir;
    MetadataValueExtractor x(escRegistry(dir));
    const SensorPayload esc = escSample();
    // Four poles make two pairs, so the motor speed rule gives 3 * 10 / 2 = 15 for the current
    // field, although the registry's formula text describes a different product.
    const ExtractionContext p4 = poles(4);
    // Names both: the motor speed rule applies to its own field (current = 3).
    EXPECT_EQ(x.extractValue(esc, "ESC", "current", &p4), "15.0 A");
    // A formula naming altitudeHigh without motorPoles is recognised but has no calculation behind
    // it, while one naming neither, such as throttle / 2, is unknown. Both leave the numeric form
    // empty.
    EXPECT_EQ(x.extractValue(esc, "ESC", "temperatureFET", &p4), "NEEDS_IMPLEMENTATION");
    EXPECT_EQ(x.extractValue(esc, "ESC", "throttle", &p4), "UNKNOWN_FORMULA");
    EXPECT_FALSE(x.extractNumericValue(esc, "ESC", "temperatureFET", &p4));
    EXPECT_FALSE(x.extractNumericValue(esc, "ESC", "throttle", &p4));
}

TEST(MetadataValueExtraction, RangeLimitsTheTextButNotTheNumber) {
    TempDir dir;
    MetadataValueExtractor x(escRegistry(dir));
    ESCData esc = escSample();
    // 3500 * 0.01 is 35 V, above the registry's maximum of 30. The text hides it, but numeric
    // callers still get 35.0 and must apply the range themselves if they need it.
    esc.voltage = 3500;
    EXPECT_EQ(x.extractValue(esc, "ESC", "voltage"), "OUT_OF_RANGE");
    EXPECT_EQ(x.extractNumericValue(esc, "ESC", "voltage"), 35.0);
    // 65535 would scale to 655.35 V and so also break the range; the answer N/A shows that the
    // marker wins over the range.
    esc.voltage = 0xFFFF;
    EXPECT_EQ(x.extractValue(esc, "ESC", "voltage"), "N/A");
    EXPECT_FALSE(x.extractNumericValue(esc, "ESC", "voltage"));
}

TEST(MetadataValueExtraction, RegistryKeysSplitIntoExactlyTwoPieces) {
    TempDir dir;
    MetadataValueExtractor x(escRegistry(dir));
    const SensorPayload esc = escSample();
    // Empty pieces around dots are dropped before counting, so doubled, leading and trailing dots
    // still leave the two pieces ESC and voltage.
    EXPECT_EQ(x.extractValue(esc, "ESC..voltage"), "12.34 V");
    EXPECT_EQ(x.extractValue(esc, ".ESC.voltage."), "12.34 V");
    EXPECT_EQ(x.extractNumericValue(esc, "ESC..voltage"), 12.34);
    // These leave zero, one, three or four pieces. "ESC." counts as one, because the empty piece
    // after its dot is dropped.
    for (const char* bad : {"ESC.voltage.extra", "ESC", "", ".", "..", "ESC.", "a.b.c.d"}) {
        EXPECT_EQ(x.extractValue(esc, bad), "INVALID_NAME") << bad;
        EXPECT_FALSE(x.extractNumericValue(esc, bad)) << bad;
    }
}

TEST(MetadataValueExtraction, UnknownKeysAndForeignRecordsGiveFixedAnswers) {
    TempDir dir;
    MetadataValueExtractor x(escRegistry(dir));
    const SensorPayload esc = escSample();
    // A well-formed name without a registry entry gives NO_METADATA, which keeps it apart from the
    // INVALID_NAME of a name that does not split into two.
    EXPECT_EQ(x.extractValue(esc, "ESC", "nonsense"), "NO_METADATA");
    EXPECT_EQ(x.extractValue(esc, "GPS_LOC.latitude"), "NO_METADATA");
    EXPECT_FALSE(x.extractNumericValue(esc, "ESC", "nonsense"));

    // A record of another type has no such field.
    VariometerData vario;
    // The registry's altitude entry names the ESC but scales by 0.1, so this record reads 1234 *
    // 0.1 = 123.4 m through it, while an ESC record has no altitude to read.
    vario.altitude = 1234;
    const ExtractionContext p14 = poles(14);
    EXPECT_EQ(x.extractValue(vario, "ESC", "voltage"), "N/A");
    EXPECT_EQ(x.extractValue(vario, "ESC", "RPM", &p14), "N/A");
    EXPECT_FALSE(x.extractNumericValue(vario, "ESC.voltage"));
    EXPECT_FALSE(x.extractNumericValue(vario, "ESC.RPM", &p14));
    // The parameter's field decides, whichever record is given.
    EXPECT_EQ(x.extractValue(vario, "ESC", "altitude"), "123.4 m");
    EXPECT_EQ(x.extractValue(esc, "ESC", "altitude"), "N/A");
    EXPECT_EQ(x.extractValue(NullSensorData{}, "ESC", "voltage"), "N/A");
}

TEST(MetadataValueExtraction, UnloadedRegistryAnswersNoMetadataForEverything) {
    TempDir dir;
    test::StdoutCapture quiet;
    // The temp folder is empty, so the load finds no file and still returns a manager; the capture
    // keeps its warning out of the test output.
    auto unloaded = ParameterRegistryManager::load(ParameterRegistryManager::SearchOrder::application,
                                                   {dir.file("none.json"), std::nullopt});
    quiet.finish();
    const SensorPayload esc = escSample();
    const ExtractionContext p14 = poles(14);
    // A manager that loaded nothing and a null manager pointer must behave alike. The braced list
    // lives until the loop ends, so the reference to its elements stays valid.
    for (const MetadataValueExtractor& x :
         {MetadataValueExtractor(unloaded), MetadataValueExtractor(std::shared_ptr<const ParameterRegistryManager>())}) {
        for (const char* field : {"RPM", "voltage", "current"}) {
            EXPECT_EQ(x.extractValue(esc, "ESC", field, &p14), "NO_METADATA") << field;
            EXPECT_FALSE(x.extractNumericValue(esc, "ESC", field, &p14)) << field;
        }
        // The name is split before the registry is consulted, so a three-piece name is reported as
        // invalid even when there is no registry to search.
        EXPECT_EQ(x.extractValue(esc, "ESC.voltage.x"), "INVALID_NAME");
    }
}

TEST(MetadataValueExtraction, DefaultExtractorUsesTheApplicationsRegistry) {
    MetadataValueExtractor x;
    // Compares pointers, not contents: the default constructor must hold the shared manager itself
    // instead of loading another copy.
    EXPECT_EQ(x.registry(), ParameterRegistryManager::applicationShared());
}
