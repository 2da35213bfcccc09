/*
 * Pins down the registry's JSON schema and the rules that turn a raw field value into display
 * text. The schema tests parse small documents built around one ESC voltage entry, changing one
 * aspect at a time, and check that a fault throws instead of yielding a partial registry. The
 * formatting tests feed raw values through a parsed entry, where markers, encoding, range,
 * precision and unit together decide between a number and a fixed word. The last group calls the
 * encodings directly, in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/Metadata/ParameterMetadata.hpp"
#include "Core/Metadata/MetadataTestSupport.hpp"

using namespace veltrana;
using veltrana::test::metadataParameterMember;
using veltrana::test::metadataRegistryDocument;

namespace {

// The defaults form a valid entry in which raw 1234 means 12.34 V, so a test passes only what it
// wants to vary. The extra text must be complete JSON members without a leading comma, which the
// helper adds.
std::string escVoltage(const std::string& extra = "", const std::string& encoding = R"({"type": "scaled", "factor": 0.01})",
                       const std::string& storage = "uint16", const std::string& unit = "V", int precision = 2) {
    return metadataParameterMember("ESC.voltage", "ESC", "voltage", storage, unit, precision, encoding, extra);
}

// Expects a document with exactly one parameter, since it takes the first map entry. The result is
// returned by value because the registry it comes from ends with this function. A parse fault
// escapes as an exception and fails the calling test.
ParameterMetadata parseOne(const std::string& member) {
    ParameterRegistry r = parseParameterRegistry(metadataRegistryDocument(member));
    return r.parameters.begin()->second;
}

// Uses EXPECT because ASSERT needs a function that returns void. A rejected field name or value
// type is therefore reported here, but the test carries on with the record as it is.
SensorPayload escWith(const char* field, FieldValue value) {
    SensorPayload p = *makePayload(SensorType::esc);
    EXPECT_EQ(setField(p, field, value), SetFieldResult::ok);
    return p;
}

}  // namespace

TEST(ParameterRegistrySchema, ReadsEveryMemberOfAParameter) {
    // Markers are kept per integer type and independently of the entry's own storage type: this
    // uint16 entry also carries an int8 marker.
    ParameterMetadata m = parseOne(escVoltage(
        R"("storageByteOrder": "littleEndian", "displayRange": {"min": 0, "max": 60.5},
           "invalidMarkers": {"uint16": 65535, "int8": -128}, "source": "s", "availability": "a", "description": "d")"));
    EXPECT_EQ(m.id, "ESC.voltage");
    EXPECT_EQ(m.sensor, "ESC");
    EXPECT_EQ(m.field, "voltage");
    EXPECT_EQ(m.storageType, ParameterDataType::uint16);
    EXPECT_EQ(m.storageByteOrder, ByteOrder::littleEndian);
    EXPECT_EQ(m.displayUnit, PhysicalUnit::volts);
    EXPECT_EQ(m.displayPrecision, 2);
    ASSERT_TRUE(m.displayRange);
    EXPECT_EQ(m.displayRange->max, 60.5);
    EXPECT_EQ(m.encoding.value, ParameterEncoding::Variant(ParameterEncoding::Scaled{0.01}));
    ASSERT_TRUE(m.invalidMarkers);
    EXPECT_EQ(m.invalidMarkers->uint16, 65535);
    EXPECT_EQ(m.invalidMarkers->int8, -128);
    // A type the document does not name stays empty rather than zero, since zero could be a real
    // marker.
    EXPECT_FALSE(m.invalidMarkers->uint8);
    EXPECT_EQ(m.description, "d");
}

TEST(ParameterRegistrySchema, NullOptionalsAreAbsentAndUnknownKeysIgnored) {
    // The raw encoding takes no payload, so a text factor and a numeric formula beside it are
    // ignored instead of being refused as the wrong type.
    ParameterMetadata m = parseOne(escVoltage(
        R"("displayRange": null, "invalidMarkers": null, "source": null, "colour": [1, 2], "storageByteOrder": null)",
        R"({"type": "raw", "factor": "ignored", "formula": 3})", "uint16", "", 3));
    EXPECT_FALSE(m.displayRange);
    EXPECT_FALSE(m.invalidMarkers);
    EXPECT_FALSE(m.source);
    EXPECT_FALSE(m.storageByteOrder);
    // An empty unit string is a valid unit meaning none; it is not the same as a missing
    // displayUnit.
    EXPECT_EQ(m.displayUnit, PhysicalUnit::none);
    EXPECT_EQ(m.encoding.value, ParameterEncoding::Variant(ParameterEncoding::Raw{}));
}

TEST(ParameterRegistrySchema, EveryEncodingVariantReadsItsPayload) {
    // Variant equality compares the alternative before its contents, so an Offset could not pass
    // for a Scaled holding the same number. A decimals value of 1.0 is accepted as the integer 1,
    // while the fault list below refuses 1.5.
    struct Case {
        const char* json;
        ParameterEncoding::Variant expected;
    } cases[] = {
        {R"({"type": "offset", "value": -128})", ParameterEncoding::Offset{-128}},
        {R"({"type": "offsetScaled", "offset": 5, "factor": 0.5})", ParameterEncoding::OffsetScaled{5, 0.5}},
        {R"({"type": "bcd", "decimals": 2})", ParameterEncoding::BCD{2}},
        {R"({"type": "bcdLittleEndian", "decimals": 1.0})", ParameterEncoding::BCDLittleEndian{1}},
        {R"({"type": "computed", "formula": "RPM * motorPoles"})", ParameterEncoding::Computed{"RPM * motorPoles"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseOne(escVoltage("", c.json)).encoding.value, c.expected) << c.json;
    }
}

TEST(ParameterRegistrySchema, AnyFaultRefusesTheWholeDocument) {
    const std::string good = escVoltage();
    // Puts the faulty entry after a good one. A parser that merely skipped bad entries would
    // return the good one and not throw, so these cases prove that loading is all or nothing.
    auto withSecond = [&](const std::string& member) { return metadataRegistryDocument(good + ", " + member); };
    // With its defaults this entry is valid, so each case that overrides an argument fails for
    // that one reason.
    auto member = [](const std::string& extra, const std::string& encoding = R"({"type": "raw"})",
                     const std::string& storage = "uint8", const std::string& unit = "") {
        return metadataParameterMember("ESC.current", "ESC", "current", storage, unit, 1, encoding, extra);
    };
    // The marker cases sit just outside their types: 256 for uint8, 128 for int8, -1 for an
    // unsigned type and 4294967296, which is 2 to the 32nd, for uint32. The precision of 1e30 is a
    // JSON number but far too large for a 64-bit integer.
    const std::vector<std::string> documents = {
        "{ not json",
        "[]",
        R"({"parameters": {}})",
        R"({"version": 3, "parameters": {}})",
        R"({"version": "1", "parameters": []})",
        R"({"version": "1", "parameters": {"ESC.voltage": 5}})",
        withSecond(R"("ESC.current": {"sensor": "ESC"})"),
        withSecond(member("", R"({"type": "raw"})", "int64")),
        withSecond(member("", R"({"type": "raw"})", "uint8", "volts")),
        withSecond(member(R"("storageByteOrder": "middleEndian")")),
        withSecond(member("", R"({"type": "scaled"})")),
        withSecond(member("", R"({"type": "offset", "value": "1"})")),
        withSecond(member("", R"({"type": "offsetScaled", "factor": 2})")),
        withSecond(member("", R"({"type": "bcd", "decimals": 1.5})")),
        withSecond(member("", R"({"type": "computed"})")),
        withSecond(member("", R"({"factor": 2})")),
        withSecond(member("", R"("raw")")),
        withSecond(member(R"("displayRange": {"min": 0})")),
        withSecond(member(R"("displayRange": {"min": 0, "max": "9"})")),
        withSecond(member(R"("invalidMarkers": {"uint8": 256})")),
        withSecond(member(R"("invalidMarkers": {"uint16": -1})")),
        withSecond(member(R"("invalidMarkers": {"int8": 128})")),
        withSecond(member(R"("invalidMarkers": {"uint32": 4294967296})")),
        withSecond(member(R"("invalidMarkers": {"int16": 1.5})")),
        withSecond(member(R"("invalidMarkers": [255])")),
        withSecond(member(R"("description": 7)")),
        withSecond(R"("ESC.current": {"id": "x", "sensor": "ESC", "field": "current", "friendlyName": "c",
                      "category": "c", "storageType": "uint8", "displayUnit": "", "displayPrecision": "2",
                      "encoding": {"type": "raw"}})"),
        withSecond(R"("ESC.current": {"id": "x", "sensor": "ESC", "field": "current", "friendlyName": "c",
                      "category": "c", "storageType": "uint8", "displayUnit": "", "displayPrecision": 1e30,
                      "encoding": {"type": "raw"}})"),
    };
    for (const std::string& document : documents) {
        EXPECT_THROW(parseParameterRegistry(document), ParameterRegistryError) << document;
    }
}

TEST(ParameterRegistrySchema, UnknownEncodingTypeNamesTheType) {
    // The exact message matters because the registry manager prints it in its failure line, so the
    // exception is caught and its text compared instead of only its type.
    try {
        parseParameterRegistry(metadataRegistryDocument(escVoltage("", R"({"type": "cubic"})")));
        FAIL() << "accepted an unknown encoding type";
    } catch (const ParameterRegistryError& e) {
        EXPECT_EQ(std::string(e.what()), "Unknown encoding type: cubic");
    }
}

TEST(ParameterRegistrySchema, EncodedRegistryReadsBackEqual) {
    // The two entries cover a byte order, a negative range bound, markers of two types and a
    // formula with brackets and operators. Parsed values are compared, not text, so the encoder is
    // free to choose key order and spacing.
    ParameterRegistry original = parseParameterRegistry(metadataRegistryDocument(
        escVoltage(R"("storageByteOrder": "bigEndian", "displayRange": {"min": -1.5, "max": 60},
                      "invalidMarkers": {"uint16": 65535, "int32": -7}, "availability": "always")") +
        ", " +
        metadataParameterMember("ESC.RPM", "ESC", "RPM", "uint16", "RPM", 0,
                                R"j({"type": "computed", "formula": "RPM * 10 / (motorPoles / 2)"})j")));
    ParameterRegistry again = parseParameterRegistry(encodeParameterRegistry(original));
    EXPECT_EQ(again.version, original.version);
    EXPECT_EQ(again.parameters, original.parameters);
}

TEST(ParameterFormatting, UnitNoneHasNoTrailingSpaceAndPercentKeepsItsSpace) {
    // 12.345 is stored slightly above the tie and rounds up to 12.35, whereas -3.25 is stored
    // exactly, so it is a true tie and goes to the even digit, -3.2.
    EXPECT_EQ(formatPhysicalValue(12.345, 2, PhysicalUnit::none), "12.35");
    EXPECT_EQ(formatPhysicalValue(50, 0, PhysicalUnit::percent), "50 %");
    EXPECT_EQ(formatPhysicalValue(-3.25, 1, PhysicalUnit::celsius), "-3.2 °C");
}

TEST(ParameterFormatting, PrecisionIsClampedToZeroThroughFifteen) {
    // A negative precision counts as 0, and 2.5 is then an exact tie that rounds to the even 2. A
    // million is cut to 15 decimals, which bounds the length of the text.
    EXPECT_EQ(formatPhysicalValue(2.5, -4, PhysicalUnit::volts), "2 V");
    EXPECT_EQ(formatPhysicalValue(2.5, std::numeric_limits<std::int64_t>::min(), PhysicalUnit::none), "2");
    EXPECT_EQ(formatPhysicalValue(0.5, 1000000, PhysicalUnit::none), "0.500000000000000");

    // The registry accepts an out-of-range precision, and the clamp happens on formatting: 1260 *
    // 0.01 = 12.6, shown with 0 decimals as 13.
    ParameterMetadata m = parseOne(escVoltage("", R"({"type": "scaled", "factor": 0.01})", "uint16", "V", -2));
    EXPECT_EQ(m.format(FieldValue(std::uint16_t{1260})), "13 V");
}

TEST(ParameterFormatting, RangeBoundsAreInsideAndJustOutsideIsOutOfRange) {
    // The bounds are in physical units, so they apply after scaling: raw 100 is exactly 1.00 and
    // raw 5000 exactly 50.00, while 99 and 5001 miss by 0.01.
    ParameterMetadata m = parseOne(escVoltage(R"("displayRange": {"min": 1.0, "max": 50.0})"));
    EXPECT_EQ(m.format(FieldValue(std::uint16_t{100})), "1.00 V");
    EXPECT_EQ(m.format(FieldValue(std::uint16_t{5000})), "50.00 V");
    EXPECT_EQ(m.format(FieldValue(std::uint16_t{5001})), "OUT_OF_RANGE");
    EXPECT_EQ(m.format(FieldValue(std::uint16_t{99})), "OUT_OF_RANGE");
    ParameterMetadata unbounded = parseOne(escVoltage());
    EXPECT_EQ(unbounded.format(FieldValue(std::uint16_t{65000})), "650.00 V");
}

TEST(ParameterFormatting, NotANumberIsNoReading) {
    // Comparisons with NaN are false, so whether a range check passes or rejects it depends only
    // on how the check is written. It therefore needs an answer of its own, apart from the range.
    ParameterMetadata m = parseOne(metadataParameterMember("GPS_LOC.HDOP", "GPS_LOC", "HDOP", "double", "", 1,
                                                           R"({"type": "raw"})", R"("displayRange": {"min": 0, "max": 10})"));
    // Once "OUT_OF_RANGE": a value that is not a number is no reading at all.
    EXPECT_EQ(m.format(FieldValue(std::nan(""))), "N/A");
}

TEST(ParameterFormatting, StorageTypeSelectsTheInvalidMarker) {
    // A registry's own marker (65000 here) counts in the storage type it names.
    ParameterMetadata asUint16 = parseOne(escVoltage(R"("invalidMarkers": {"uint16": 65000})"));
    EXPECT_EQ(asUint16.format(FieldValue(std::uint16_t{65000})), "N/A");
    // The value is the same uint16 65000, but the entry's storage type is uint8, so the uint16
    // marker is not consulted and the number is scaled as usual.
    ParameterMetadata asUint8 =
        parseOne(escVoltage(R"("invalidMarkers": {"uint16": 65000})", R"({"type": "scaled", "factor": 0.01})", "uint8"));
    EXPECT_EQ(asUint8.format(FieldValue(std::uint16_t{65000})), "650.00 V");
    // Same number, other width: not the marker.
    ParameterMetadata wide = parseOne(escVoltage(R"("invalidMarkers": {"uint32": 65000})", R"({"type": "raw"})", "uint32"));
    // The value's own type must match as well: a uint16 65000 in a uint32 entry is a plain number,
    // and only a uint32 65000 hits the marker.
    EXPECT_EQ(wide.format(FieldValue(std::uint16_t{65000})), "65000.00 V");
    EXPECT_EQ(wide.format(FieldValue(std::uint32_t{65000})), "N/A");
}

TEST(ParameterFormatting, SensorMarkersAreNoReadingWhateverTheRegistrySays) {
    // These once read "655.35 V" and "65535.00 V": the registry named no
    // marker for them, but a sensor's 0xFFFF is no reading in any table.
    ParameterMetadata unmarked =
        parseOne(escVoltage(R"("invalidMarkers": {"uint8": 200})", R"({"type": "scaled", "factor": 0.01})", "uint8"));
    // Neither the storage type uint8 nor the registry's marker of 200 matches any of these, so the
    // N/A comes from a check made on the value itself. Unsigned 0x7FFF and 0x8000 count too;
    // 0x7FFF would otherwise read as 327.67 V.
    for (const FieldValue& marker : {FieldValue(std::uint16_t{0xFFFF}), FieldValue(std::uint16_t{0x7FFF}),
                                     FieldValue(std::uint16_t{0x8000}), FieldValue(std::int16_t{-32768}),
                                     FieldValue(std::uint8_t{0xFF}), FieldValue(std::uint32_t{0x7FFFFFFF})}) {
        EXPECT_EQ(unmarked.format(marker), "N/A");
    }
    EXPECT_EQ(unmarked.format(FieldValue(std::uint16_t{1234})), "12.34 V");
}

TEST(ParameterFormatting, FloatStorageNeverCountsAsInvalid) {
    // Calls the marker check directly so that only the registry's markers are in play. Zero serves
    // as the marker to show that a set zero differs from an unset one.
    InvalidMarkers markers;
    markers.uint8 = 0;
    markers.int32 = 0;
    EXPECT_FALSE(markers.isInvalid(FieldValue(std::uint8_t{0}), ParameterDataType::float_));
    EXPECT_FALSE(markers.isInvalid(FieldValue(0.0), ParameterDataType::double_));
    EXPECT_TRUE(markers.isInvalid(FieldValue(std::uint8_t{0}), ParameterDataType::uint8));
    // An int8 zero is not taken for the uint8 marker zero: the held type has to agree with the
    // storage type, not just the number.
    EXPECT_FALSE(markers.isInvalid(FieldValue(std::int8_t{0}), ParameterDataType::uint8));
}

TEST(ParameterFormatting, AbsentFieldsOtherCaseAndNonNumbersShowNA) {
    ParameterMetadata bec = parseOne(metadataParameterMember("ESC.temperatureBEC", "ESC", "temperatureBEC", "uint16",
                                                             "°C", 1, R"({"type": "scaled", "factor": 0.1})"));
    SensorPayload esc = *makePayload(SensorType::esc);  // temperatureBEC holds nothing
    // An empty field gives an empty raw value, which format accepts and shows as N/A, so callers
    // can chain the two calls without a check between them.
    EXPECT_FALSE(bec.extractRawValue(esc));
    EXPECT_EQ(bec.format(bec.extractRawValue(esc)), "N/A");

    ParameterMetadata wrongCase = parseOne(metadataParameterMember("ESC.Voltage", "ESC", "Voltage", "uint16", "V", 2,
                                                                   R"({"type": "scaled", "factor": 0.01})"));
    // Field names are matched with their case, so "Voltage" finds nothing in a record whose
    // voltage is set.
    EXPECT_FALSE(wrongCase.extractRawValue(escWith("voltage", FieldValue(std::uint16_t{1200}))));

    ParameterMetadata text = parseOne(metadataParameterMember("TEXT_GEN.text", "TEXT_GEN", "text", "string", "", 0,
                                                              R"({"type": "raw"})"));
    SensorPayload line = *makePayload(SensorType::textGen);
    // The text looks like a number on purpose: strings are not parsed, so even "12.5" is no
    // reading.
    ASSERT_EQ(setField(line, "text", FieldValue(std::string("12.5"))), SetFieldResult::ok);
    EXPECT_EQ(text.format(text.extractRawValue(line)), "N/A");
    EXPECT_EQ(text.format(FieldValue(SensorType::esc)), "N/A");
    EXPECT_EQ(text.format(FieldValue(WordList{1, 2})), "N/A");
}

TEST(ParameterEncodingRules, DecodeAndEncodeAreInverse) {
    // Decoding gives (30 + 10) * 0.5 = 20 and encoding gives 20 / 0.5 - 10 = 30. Swapping the
    // steps in one direction only would break the round trip.
    ParameterEncoding offsetScaled{ParameterEncoding::OffsetScaled{10.0, 0.5}};
    EXPECT_EQ(offsetScaled.decode(FieldValue(std::int16_t{30})), 20.0);  // offset added before scaling
    EXPECT_EQ(offsetScaled.encode(20.0), 30.0);                          // divided before subtracting
    for (std::int16_t raw : {std::int16_t{-300}, std::int16_t{0}, std::int16_t{1234}}) {
        EXPECT_NEAR(*offsetScaled.encode(*offsetScaled.decode(FieldValue(raw))), raw, 1e-9);
    }
    ParameterEncoding scaled{ParameterEncoding::Scaled{0.1}};
    // 0.1 has no exact binary form, so the quotient lands close to 126 but not on it. Code that
    // casts the result to an integer without rounding could store 125.
    EXPECT_EQ(*scaled.encode(12.6), 12.6 / 0.1);
    EXPECT_NE(*scaled.encode(12.6), 126.0);  // not rounded: the caller rounds
    EXPECT_EQ(ParameterEncoding{ParameterEncoding::Offset{-128}}.encode(-70.0), 58.0);
    // BCD and computed encodings cannot be reversed here and give an empty result. A computed one
    // cannot be decoded from the raw value alone either.
    EXPECT_FALSE(ParameterEncoding{ParameterEncoding::BCD{2}}.encode(1.0));
    EXPECT_FALSE(ParameterEncoding{ParameterEncoding::Computed{"motorPoles"}}.encode(1.0));
    EXPECT_FALSE(ParameterEncoding{ParameterEncoding::Computed{"x"}}.decode(FieldValue(std::uint16_t{5})));
}

TEST(ParameterEncodingRules, BCDShowsTheNumberUnchangedAndRefusesWhatBCDCannotHold) {
    ParameterMetadata m = parseOne(metadataParameterMember("GPS_STATS.speed", "GPS_STATS", "speed", "double", "kn", 1,
                                                           R"({"type": "bcd", "decimals": 3})"));
    // The decimals setting of 3 does not shift the value; 12.3 stays 12.3, and only the display
    // precision of 1 decides how many digits are shown.
    EXPECT_EQ(m.format(FieldValue(12.3)), "12.3 kn");
    EXPECT_EQ(m.format(FieldValue(std::numeric_limits<double>::infinity())), "N/A");
    EXPECT_EQ(m.format(FieldValue(1e300)), "N/A");
}
