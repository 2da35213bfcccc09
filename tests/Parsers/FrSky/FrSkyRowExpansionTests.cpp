/*
 * Checks how one decoded FrSky record is expanded into sensor records: which kinds a row gives and
 * in what order, and what the payload fields hold. Rows are built in memory with just the named
 * quantities set and are passed to the expansion together with a metadata registry. A missing or
 * impossible quantity makes no record of its own; in a record that other quantities call for, its
 * field holds a marker number, NaN, zero or nothing, depending on the field. Further tests pin the
 * lines printed on the way, the cross-check of the battery voltage against the registry, which may
 * report but must not change a record, and the conversion of session seconds into 32-bit ticks.
 */
#include "Parsers/FrSky/FrSkyAdapter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Parsers/FrSky/FrSkyAdapterTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using test::bundledFrSkyMetadata;
using test::expandFrSkyRow;
using test::FrSkyExpansion;
using test::frskyRowOf;

// Keeps the order of the records and any repeats, so comparing the list checks kind, order and
// count at once.
std::vector<std::uint8_t> frskySensorIDs(const std::vector<FrSkyRecordWrapper>& records) {
    std::vector<std::uint8_t> ids;
    for (const FrSkyRecordWrapper& r : records) ids.push_back(r.sensorID());
    return ids;
}

// Serves both as a cell value and, in the expected column of the tables, as the sign that a field
// must hold NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Expects field `field` of the `kind` record the row expands into to hold
// `expected` (NaN: a NaN; nothing: no value at all).
void expectExpandedField(const FrSkyRecord& row, SensorType kind, const char* field, std::optional<double> expected,
                         const char* label, const ParserMetadataHelper& metadata) {
    // Kept in a local because record points into its vector, which must live until the last check.
    FrSkyExpansion expansion = expandFrSkyRow(row, metadata);
    const FrSkyRecordWrapper* record = nullptr;
    for (const FrSkyRecordWrapper& r : expansion.records) {
        // The search does not stop at the first match, so with several records of one kind the
        // last would be checked.
        if (r.sensorType() == kind) record = &r;
    }
    // A failed ASSERT leaves only this helper, not the calling test, so the cases after this one
    // still run.
    ASSERT_NE(record, nullptr) << label;
    std::optional<FieldValue> value = findField(*record->sensorData(), field);
    // A field name the payload does not know fails here. That is a different thing from a known
    // field that holds no value, which the next branch expects.
    ASSERT_TRUE(value) << label << ": no field " << field;
    if (!expected) {
        EXPECT_TRUE(std::holds_alternative<FieldAbsent>(*value)) << label;
        return;
    }
    std::optional<double> number = numericValue(*value);
    ASSERT_TRUE(number) << label;
    // NaN is not equal to itself, so a comparison with the expected value could never succeed.
    if (std::isnan(*expected)) {
        EXPECT_TRUE(std::isnan(*number)) << label << ": " << *number;
    } else {
        // Allows a few units in the last place, since a converted value such as a speed in knots
        // need not come out exact.
        EXPECT_DOUBLE_EQ(*number, *expected) << label;
    }
}

// --- Which records a row gives

TEST(FrSkyRowExpansion, KindsFollowTheValidQuantitiesInFixedOrder) {
    struct Case {
        const char* label;
        FrSkyRecord row;
        // The expected sensor IDs in the order the records must come; an empty list means the row
        // gives no record.
        std::vector<std::uint8_t> ids;
    };
    // A position needs both of its halves, and an altitude alone makes none. GPS status comes from
    // a ground speed, or from a satellite count when a position stands beside it. Variometer,
    // signal and battery records each need just one of their quantities, so a row with several of
    // them still gives a single record of that kind.
    const std::vector<Case> cases = {
        {"nothing", frskyRowOf({}), {}},
        {"latitude without longitude", frskyRowOf({{&FrSkyRecord::latitude, 46.5}}), {}},
        {"position", frskyRowOf({{&FrSkyRecord::latitude, 46.5}, {&FrSkyRecord::longitude, 6.6}}), {0x16}},
        {"position not a number", frskyRowOf({{&FrSkyRecord::latitude, kNaN}, {&FrSkyRecord::longitude, 6.6}}), {}},
        {"GPS altitude alone", frskyRowOf({{&FrSkyRecord::gpsAltitude, 400}}), {}},
        {"ground speed alone", frskyRowOf({{&FrSkyRecord::gpsSpeed, 20}}), {0x17}},
        {"position with satellites and no speed",
         frskyRowOf({{&FrSkyRecord::latitude, 46.5}, {&FrSkyRecord::longitude, 6.6}, {&FrSkyRecord::satellites, 9}}),
         {0x16, 0x17}},
        {"satellites without a position", frskyRowOf({{&FrSkyRecord::satellites, 9}}), {}},
        {"barometric altitude", frskyRowOf({{&FrSkyRecord::baroAltitude, 12}}), {0x40}},
        {"vertical speed", frskyRowOf({{&FrSkyRecord::verticalSpeed, -1}}), {0x40}},
        {"primary signal", frskyRowOf({{&FrSkyRecord::rssiPrimary, 80}}), {0x7E}},
        // A signal or a link quality is the status record's, never a link
        // record's frame-loss count.
        {"secondary signal", frskyRowOf({{&FrSkyRecord::rssiSecondary, -70}}), {0x7E}},
        {"secondary frame rate", frskyRowOf({{&FrSkyRecord::vfrSecondary, 90}}), {0x7E}},
        {"link readings", frskyRowOf({{&FrSkyRecord::vfrPrimary, 100}, {&FrSkyRecord::rfPower, 25},
                                      {&FrSkyRecord::linkSNR, 9}, {&FrSkyRecord::rfMode, 4},
                                      {&FrSkyRecord::downlinkRSSI, -40}, {&FrSkyRecord::downlinkSNR, 7},
                                      {&FrSkyRecord::antenna, 1}}),
         {0x7E}},
        {"receiver voltage", frskyRowOf({{&FrSkyRecord::rxVoltage, 5.1}}), {0xFF}},
        {"current", frskyRowOf({{&FrSkyRecord::current, 3}}), {0x20}},
        {"battery voltage", frskyRowOf({{&FrSkyRecord::batteryVoltage, 8.2}}), {0x20}},
        {"infinite battery voltage", frskyRowOf({{&FrSkyRecord::batteryVoltage, kInf}}), {}},
        {"fuel", frskyRowOf({{&FrSkyRecord::fuelPercent, 50}}), {0x20}},
        {"one accelerometer axis", frskyRowOf({{&FrSkyRecord::accelY, 1}}), {0x14}},
        {"quantities no record carries", frskyRowOf({{&FrSkyRecord::txVoltage, 7.4}}), {}},
        {"first temperature", frskyRowOf({{&FrSkyRecord::temp1, 30}}), {0x7E}},
        {"second temperature", frskyRowOf({{&FrSkyRecord::temp2, 31}}), {0x7E}},
        {"LiPo cell", [] {
             // frskyRowOf sets fields through pointers to members, which cannot name one slot of
             // lipoCell, so the cell is filled in afterwards.
             FrSkyRecord row = frskyRowOf({});
             row.lipoCell[0] = 4.1;
             return row;
         }(), {0x42}},
        // A radio writes 0.00 in the columns of cells its sensor lacks.
        {"LiPo cells of 0 V", [] {
             // Zero volts is taken as no cell, and since both cells read zero the whole LiPo
             // record drops out.
             FrSkyRecord row = frskyRowOf({});
             row.lipoCell[0] = 0.0;
             row.lipoCell[1] = 0.0;
             return row;
         }(), {}},
        {"everything",
         frskyRowOf({{&FrSkyRecord::accelZ, 1},
                     {&FrSkyRecord::fuelPercent, 50},
                     {&FrSkyRecord::rxVoltage, 5},
                     {&FrSkyRecord::rssiPrimary, 80},
                     {&FrSkyRecord::baroAltitude, 10},
                     {&FrSkyRecord::gpsSpeed, 10},
                     {&FrSkyRecord::latitude, 46.5},
                     {&FrSkyRecord::longitude, 6.6}}),
         {0x16, 0x17, 0x40, 0x7E, 0xFF, 0x20, 0x14}},
    };
    ParserMetadataHelper metadata = bundledFrSkyMetadata();
    for (const Case& c : cases) {
        // The 7 and the 1234 are the row index and the time in ticks; they must come back in every
        // record as file offset and timestamp.
        FrSkyExpansion expansion = expandFrSkyRow(c.row, metadata, 7, 1234);
        // In the fullest row the position comes first, then GPS status, variometer, status record,
        // receiver link, ESC and accelerometer. Code that picks records by position relies on this
        // order.
        EXPECT_EQ(frskySensorIDs(expansion.records), c.ids) << c.label;
        for (const FrSkyRecordWrapper& r : expansion.records) {
            // The enum values of SensorType are the sensor IDs themselves, so a plain cast must
            // give the same byte.
            EXPECT_EQ(r.sensorID(), static_cast<std::uint8_t>(r.sensorType())) << c.label;
            EXPECT_EQ(r.timestamp(), 1234u) << c.label;
            // Both times are the same here: the row's time is already counted within its session.
            EXPECT_EQ(r.sessionTimestamp(), 1234u) << c.label;
            EXPECT_EQ(r.fileOffset(), 7) << c.label;
            // Stops before the dereference on the next line if a record has no payload.
            ASSERT_TRUE(r.sensorData()) << c.label;
            // The payload carries its own kind, and it must agree with the kind the record claims.
            EXPECT_EQ(asSensorData(*r.sensorData()).sensorType(), r.sensorType()) << c.label;
        }
    }
}

// --- What each payload holds

TEST(FrSkyRowExpansion, PayloadFieldsAreConvertedLimitedAndTruncated) {
    // Each case looks at one field of one record, so a row whose fields matter in several ways
    // appears several times with different field names.
    struct Case {
        const char* label;
        FrSkyRecord row;
        // Picks the record within the expansion, since one row can give several; fullPosition with
        // a speed, for instance, would also give a GPS status.
        SensorType kind;
        // Looked up by name in the payload; a name the payload lacks is reported as a failure, not
        // taken for an empty value.
        const char* field;
        // Absence has no single form. A missing course is NaN, a missing ESC voltage 65535, a
        // missing throttle 255, a missing accelerometer axis 0, and a missing distance holds
        // nothing.
        std::optional<double> expected;  // nothing: the field holds nothing
    };
    using R = FrSkyRecord;
    // Without altitude and course, so it shows the defaults: altitude 0 but course NaN. The
    // negative longitude shows that the sign is kept.
    const FrSkyRecord position = frskyRowOf({{&R::latitude, 46.52}, {&R::longitude, -6.63}});
    const FrSkyRecord fullPosition = frskyRowOf(
        {{&R::latitude, 46.52}, {&R::longitude, 6.63}, {&R::gpsAltitude, 412.5}, {&R::gpsCourse, 271.5}});
    // Scaled readings are cut toward zero, not rounded: 123.45 m is 1234.5 dm and is kept as 1234,
    // and 5.1 V times 100 comes out a hair below 510, so 509 is kept. Speed is converted from km/h
    // to knots, 18.52 / 1.852 = 10. Values past a field's range stop at its limit, as a primary
    // signal of 150 stops at 127 and a fuel level of 150 at 100, and a negative current becomes 0.
    const std::vector<Case> cases = {
        {"latitude as read", position, SensorType::gpsLocation, "latitude", 46.52},
        {"longitude as read", position, SensorType::gpsLocation, "longitude", -6.63},
        {"no GPS altitude", position, SensorType::gpsLocation, "altitudeLow", 0.0},
        // No heading column and no dilution of precision in any log: no
        // reading (NaN), never a course north or a perfect fix.
        {"GPS altitude", fullPosition, SensorType::gpsLocation, "altitudeLow", 412.5},
        {"altitude high", fullPosition, SensorType::gpsLocation, "altitudeHigh", 0.0},
        {"course", fullPosition, SensorType::gpsLocation, "course", 271.5},
        {"no course", position, SensorType::gpsLocation, "course", kNaN},
        {"HDOP", fullPosition, SensorType::gpsLocation, "HDOP", kNaN},
        {"flags", fullPosition, SensorType::gpsLocation, "flags", 0.0},

        {"speed in knots", frskyRowOf({{&R::gpsSpeed, 18.52}}), SensorType::gpsStatus, "speed", 10.0},
        {"no satellites", frskyRowOf({{&R::gpsSpeed, 18.52}}), SensorType::gpsStatus, "numSats", 0.0},
        {"no distance", frskyRowOf({{&R::gpsSpeed, 1}}), SensorType::gpsStatus, "distance", std::nullopt},
        {"distance", frskyRowOf({{&R::gpsSpeed, 1}, {&R::distance, 120.5}}), SensorType::gpsStatus, "distance",
         120.5},

        {"barometric altitude in decimetres", frskyRowOf({{&R::baroAltitude, 123.45}}), SensorType::variometer,
         "altitude", 1234.0},
        // Readings stop short of the no-reading markers 0x7FFF and 0x8000,
        // which stand where the log has no column.
        {"altitude limited above", frskyRowOf({{&R::baroAltitude, 5000}}), SensorType::variometer, "altitude",
         32766.0},
        {"altitude limited below", frskyRowOf({{&R::baroAltitude, -5000}}), SensorType::variometer, "altitude",
         -32767.0},
        {"no altitude", frskyRowOf({{&R::verticalSpeed, -2.5}}), SensorType::variometer, "altitude", 32767.0},
        {"no climb", frskyRowOf({{&R::baroAltitude, 12}}), SensorType::variometer, "deltaAltitude_1000ms",
         32767.0},
        {"climb over one second", frskyRowOf({{&R::verticalSpeed, -2.5}}), SensorType::variometer,
         "deltaAltitude_1000ms", -25.0},
        {"other climb spans", frskyRowOf({{&R::verticalSpeed, -2.5}}), SensorType::variometer,
         "deltaAltitude_0250ms", 32767.0},

        {"uptime marker", frskyRowOf({{&R::rssiPrimary, 57.9}}), SensorType::standardTelemetry, "uptime", 65535.0},
        {"voltage marker", frskyRowOf({{&R::rssiPrimary, 57.9}}), SensorType::standardTelemetry, "voltage",
         65535.0},
        {"temperature marker", frskyRowOf({{&R::rssiPrimary, 57.9}}), SensorType::standardTelemetry, "temperature",
         32767.0},
        {"primary signal truncated", frskyRowOf({{&R::rssiPrimary, 57.9}}), SensorType::standardTelemetry, "dBm_A",
         57.0},
        {"primary signal percent", frskyRowOf({{&R::rssiPrimary, 57.9}}), SensorType::standardTelemetry,
         "rssi_rx1_percent", 57.0},
        {"primary signal 0 is no signal", frskyRowOf({{&R::rssiPrimary, 0}}), SensorType::standardTelemetry, "dBm_A",
         std::nullopt},
        {"primary signal 0 has no percent", frskyRowOf({{&R::rssiPrimary, 0}}), SensorType::standardTelemetry,
         "rssi_rx1_percent", std::nullopt},
        {"primary signal limited above", frskyRowOf({{&R::rssiPrimary, 150}}), SensorType::standardTelemetry,
         "dBm_A", 127.0},
        // A long-range link's antennas in dBm (1RSS -127...-4) keep their sign.
        {"negative primary signal", frskyRowOf({{&R::rssiPrimary, -42}}), SensorType::standardTelemetry, "dBm_A",
         -42.0},
        {"negative primary signal in dBm", frskyRowOf({{&R::rssiPrimary, -127}}), SensorType::standardTelemetry,
         "rssi_rx1_dbm", -127.0},
        {"negative secondary signal in dBm", frskyRowOf({{&R::rssiSecondary, -70}}), SensorType::standardTelemetry,
         "rssi_rx2_dbm", -70.0},
        // Down to -127: a signed byte of 0x80 (-128) is no reading.
        {"secondary signal limited below", frskyRowOf({{&R::rssiSecondary, -200}}), SensorType::standardTelemetry,
         "RSSI", -127.0},
        {"no dBm", frskyRowOf({{&R::rssiPrimary, 50}}), SensorType::standardTelemetry, "rssi_rx1_dbm",
         std::nullopt},
        {"secondary signal", frskyRowOf({{&R::rssiSecondary, 60}}), SensorType::standardTelemetry, "RSSI", 60.0},
        {"secondary percent", frskyRowOf({{&R::rssiSecondary, 60}}), SensorType::standardTelemetry,
         "rssi_rx2_percent", 60.0},
        {"no secondary signal", frskyRowOf({{&R::rssiPrimary, 60}}), SensorType::standardTelemetry,
         "rssi_rx2_percent", std::nullopt},

        // Each link column feeds the status record's field of its own meaning.
        {"link quality", frskyRowOf({{&R::vfrPrimary, 99.5}}), SensorType::standardTelemetry, "linkQuality", 99.0},
        {"no link quality", frskyRowOf({{&R::rssiPrimary, -42}}), SensorType::standardTelemetry, "linkQuality",
         std::nullopt},
        {"downlink quality", frskyRowOf({{&R::vfrSecondary, 96}}), SensorType::standardTelemetry, "downlinkQuality",
         96.0},
        {"downlink quality limited", frskyRowOf({{&R::vfrSecondary, 150}}), SensorType::standardTelemetry,
         "downlinkQuality", 100.0},
        {"TX power", frskyRowOf({{&R::rfPower, 250}}), SensorType::standardTelemetry, "rfPower", 250.0},
        {"link SNR", frskyRowOf({{&R::linkSNR, -3}}), SensorType::standardTelemetry, "linkSNR", -3.0},
        {"RF mode", frskyRowOf({{&R::rfMode, 4}}), SensorType::standardTelemetry, "rfMode", 4.0},
        {"downlink RSSI", frskyRowOf({{&R::downlinkRSSI, -18}}), SensorType::standardTelemetry, "downlinkRSSI",
         -18.0},
        {"downlink SNR", frskyRowOf({{&R::downlinkSNR, 13}}), SensorType::standardTelemetry, "downlinkSNR", 13.0},
        {"antenna", frskyRowOf({{&R::antenna, 1}}), SensorType::standardTelemetry, "antenna", 1.0},
        // Nothing under a frame-loss title that is not a frame-loss count.
        {"no frame loss from a signal", frskyRowOf({{&R::rxVoltage, 5}, {&R::rssiSecondary, -70}}),
         SensorType::rxTelemetry, "rx1_frameloss", 65535.0},
        {"no frame loss from a quality", frskyRowOf({{&R::rxVoltage, 5}, {&R::vfrSecondary, 96}}),
         SensorType::rxTelemetry, "rx2_frameloss", std::nullopt},
        {"no third receiver", frskyRowOf({{&R::rxVoltage, 5}}), SensorType::rxTelemetry, "rx3_frameloss",
         std::nullopt},
        // FrSky logs count no holds or lost frames: the no-reading marker.
        {"no holds", frskyRowOf({{&R::rxVoltage, 5}}), SensorType::rxTelemetry, "holds", 65535.0},
        {"no combined frame loss", frskyRowOf({{&R::rxVoltage, 5}}), SensorType::rxTelemetry,
         "rxCombined_frameloss", 65535.0},
        {"receiver voltage truncated", frskyRowOf({{&R::rxVoltage, 5.1}}), SensorType::rxTelemetry, "rxVoltage",
         509.0},

        {"8.2 V truncates", frskyRowOf({{&R::batteryVoltage, 8.2}}), SensorType::esc, "voltage", 819.0},
        {"12.34 V", frskyRowOf({{&R::batteryVoltage, 12.34}}), SensorType::esc, "voltage", 1234.0},
        {"no voltage", frskyRowOf({{&R::current, 3}}), SensorType::esc, "voltage", 65535.0},
        {"negative current", frskyRowOf({{&R::current, -3}}), SensorType::esc, "current", 0.0},
        {"700 A", frskyRowOf({{&R::current, 700}}), SensorType::esc, "current", 65535.0},
        {"no current", frskyRowOf({{&R::fuelPercent, 5}}), SensorType::esc, "current", 65535.0},
        {"fuel limited", frskyRowOf({{&R::fuelPercent, 150}}), SensorType::esc, "fuelPercent", 100.0},
        {"fuel truncated", frskyRowOf({{&R::fuelPercent, 42.7}}), SensorType::esc, "fuelPercent", 42.0},
        {"no fuel", frskyRowOf({{&R::current, 3}}), SensorType::esc, "fuelPercent", std::nullopt},
        {"RPM marker", frskyRowOf({{&R::current, 3}}), SensorType::esc, "RPM", 65535.0},
        {"FET temperature marker", frskyRowOf({{&R::current, 3}}), SensorType::esc, "temperatureFET", 65535.0},
        {"no BEC temperature", frskyRowOf({{&R::current, 3}}), SensorType::esc, "temperatureBEC", std::nullopt},
        {"throttle marker", frskyRowOf({{&R::current, 3}}), SensorType::esc, "throttle", 255.0},
        {"power marker", frskyRowOf({{&R::current, 3}}), SensorType::esc, "powerOut", 255.0},

        {"axis in hundredths", frskyRowOf({{&R::accelX, 1.5}}), SensorType::accelerometer, "gForceX", 150.0},
        {"absent axis", frskyRowOf({{&R::accelX, 1.5}}), SensorType::accelerometer, "gForceY", 0.0},
        {"axis not a number", frskyRowOf({{&R::accelX, 1.5}, {&R::accelY, kNaN}}), SensorType::accelerometer,
         "gForceY", 32767.0},
        {"axis +inf", frskyRowOf({{&R::accelX, 1.5}, {&R::accelZ, kInf}}), SensorType::accelerometer, "gForceZ",
         32767.0},
        {"axis -inf", frskyRowOf({{&R::accelX, 1.5}, {&R::accelZ, -kInf}}), SensorType::accelerometer, "gForceZ",
         -32768.0},
        {"axis limited", frskyRowOf({{&R::accelZ, -400}}), SensorType::accelerometer, "gForceZ", -32768.0},
        {"maximum is the axis", frskyRowOf({{&R::accelY, -0.25}}), SensorType::accelerometer, "maxGForceY", -25.0},
        {"minimum Z is the axis", frskyRowOf({{&R::accelZ, 0.98}}), SensorType::accelerometer, "minGForceZ", 98.0},
    };
    // One registry serves all cases, because the expansion only reads from it.
    ParserMetadataHelper metadata = bundledFrSkyMetadata();
    for (const Case& c : cases) expectExpandedField(c.row, c.kind, c.field, c.expected, c.label, metadata);
}

// A number no sensor gives (not finite, or far past what any sensor of the
// column measures: an altitude of 1e308, a current of 1e30) is no reading:
// it makes no record, or the field's "no reading" marker in one the row's
// other quantities make; the largest and smallest real readings stay.
TEST(FrSkyRowExpansion, NumbersNoSensorGivesAreNoReadings) {
    using R = FrSkyRecord;
    // Fills the third cell only, so the LiPo record for 4.35 V must appear although the first two
    // cells are absent.
    const auto cell = [](double volts) {
        FrSkyRecord row = frskyRowOf({});
        row.lipoCell[2] = volts;
        return row;
    };
    // For rows where the question is whether a record comes at all; the values inside the records
    // are the second table's matter.
    struct Kinds {
        const char* label;
        FrSkyRecord row;
        std::vector<std::uint8_t> ids;
    };
    // In most rows the impossible number stands alone or spoils a pair, so no record may come. An
    // impossible GPS altitude does not take the position with it. The limits of latitude and
    // longitude belong to the valid range: -90 and 180 still make a position, while 90.5 does not.
    const std::vector<Kinds> kinds = {
        {"latitude past the pole", frskyRowOf({{&R::latitude, 90.5}, {&R::longitude, 6.6}}), {}},
        {"longitude of 1e30", frskyRowOf({{&R::latitude, 46.5}, {&R::longitude, 1e30}}), {}},
        {"ground speed of 1e300", frskyRowOf({{&R::gpsSpeed, 1e300}}), {}},
        {"barometric altitude of 1e308", frskyRowOf({{&R::baroAltitude, 1e308}}), {}},
        {"current of 1e30", frskyRowOf({{&R::current, 1e30}}), {}},
        {"receiver voltage of -1e30", frskyRowOf({{&R::rxVoltage, -1e30}}), {}},
        {"signal of 1e30", frskyRowOf({{&R::rssiPrimary, 1e30}}), {}},
        {"LiPo cell of 1e30", cell(1e30), {}},
        {"axis of 1e30", frskyRowOf({{&R::accelX, 1e30}}), {}},
        {"a position with an altitude of 1e308",
         frskyRowOf({{&R::latitude, 46.5}, {&R::longitude, 6.6}, {&R::gpsAltitude, 1e308}}), {0x16}},
        {"real extremes", frskyRowOf({{&R::latitude, -90}, {&R::longitude, 180}, {&R::gpsSpeed, 900},
                                      {&R::baroAltitude, 9000}, {&R::current, 400}}),
         {0x16, 0x17, 0x40, 0x20}},
        {"LiPo cell of 4.35 V", cell(4.35), {0x42}},
    };
    ParserMetadataHelper metadata = bundledFrSkyMetadata();
    for (const Kinds& c : kinds) {
        // The row index and time keep their defaults here, as only the kinds are compared.
        EXPECT_EQ(frskySensorIDs(expandFrSkyRow(c.row, metadata).records), c.ids) << c.label;
    }

    // For rows where another quantity keeps the record in being, so the impossible number has to
    // show as its field's form of no reading.
    struct Field {
        const char* label;
        FrSkyRecord row;
        SensorType kind;
        const char* field;
        std::optional<double> expected;  // NaN: no reading; nothing: the field holds nothing
    };
    // The base most GPS rows start from; its valid position guarantees a location record to look
    // into.
    const FrSkyRecord position = frskyRowOf({{&R::latitude, 46.52}, {&R::longitude, 6.63}});
    // Takes the row by value and returns the changed copy, so position stays as it is for the next
    // case. Calls can be nested, as where satellites and a speed are both added.
    const auto with = [](FrSkyRecord row, std::optional<double> R::*field, double value) {
        row.*field = value;
        return row;
    };
    // Satellites beside the position keep the GPS status alive, so its impossible speed becomes
    // NaN. A first temperature of 1e30 gives way to the second, and 31 degrees is stored in tenths
    // as 310. An axis far out of range goes to the end of the signed 16-bit range on its own side,
    // 32767 or -32768. Real readings pass unharmed: -430 m becomes -4300 dm and 16 g becomes 1600
    // hundredths.
    const std::vector<Field> fields = {
        {"GPS altitude of 1e308", with(position, &R::gpsAltitude, 1e308), SensorType::gpsLocation, "altitudeLow",
         kNaN},
        {"GPS altitude of inf", with(position, &R::gpsAltitude, kInf), SensorType::gpsLocation, "altitudeLow", kNaN},
        {"GPS altitude of 1e30 below", with(position, &R::gpsAltitude, -1e30), SensorType::gpsLocation,
         "altitudeLow", kNaN},
        {"GPS altitude of 20 km", with(position, &R::gpsAltitude, 20000), SensorType::gpsLocation, "altitudeLow",
         20000.0},
        {"course of 1e300", with(position, &R::gpsCourse, 1e300), SensorType::gpsLocation, "course", kNaN},
        {"speed of 1e300 with satellites", with(with(position, &R::satellites, 9), &R::gpsSpeed, 1e300),
         SensorType::gpsStatus, "speed", kNaN},
        {"distance of 1e300", with(with(position, &R::gpsSpeed, 36), &R::distance, 1e300), SensorType::gpsStatus,
         "distance", std::nullopt},
        {"barometric altitude of 1e30 beside a climb", frskyRowOf({{&R::baroAltitude, 1e30}, {&R::verticalSpeed, 1}}),
         SensorType::variometer, "altitude", 32767.0},
        {"climb of 1e30 beside an altitude", frskyRowOf({{&R::baroAltitude, 120}, {&R::verticalSpeed, 1e30}}),
         SensorType::variometer, "deltaAltitude_1000ms", 32767.0},
        {"barometric altitude 430 m below the sea", frskyRowOf({{&R::baroAltitude, -430}}), SensorType::variometer,
         "altitude", -4300.0},
        {"temperature of 1e30 beside a signal", frskyRowOf({{&R::temp1, 1e30}, {&R::rssiPrimary, 80}}),
         SensorType::standardTelemetry, "temperature", 32767.0},
        {"the second temperature for a first of 1e30", frskyRowOf({{&R::temp1, 1e30}, {&R::temp2, 31}}),
         SensorType::standardTelemetry, "temperature", 310.0},
        {"voltage of 1e30 beside a current", frskyRowOf({{&R::batteryVoltage, 1e30}, {&R::current, 12}}),
         SensorType::esc, "voltage", 65535.0},
        {"fuel of 1e30 beside a current", frskyRowOf({{&R::fuelPercent, 1e30}, {&R::current, 12}}), SensorType::esc,
         "fuelPercent", std::nullopt},
        {"axis of 1e30 beside another", frskyRowOf({{&R::accelX, 1.5}, {&R::accelY, 1e30}}),
         SensorType::accelerometer, "gForceY", 32767.0},
        {"axis of -1e30 beside another", frskyRowOf({{&R::accelX, 1.5}, {&R::accelY, -1e30}}),
         SensorType::accelerometer, "gForceY", -32768.0},
        {"axis of 16 g", frskyRowOf({{&R::accelX, 16}}), SensorType::accelerometer, "gForceX", 1600.0},
    };
    // Every case is expanded afresh, so a failure in one leaves the others untouched.
    for (const Field& c : fields) expectExpandedField(c.row, c.kind, c.field, c.expected, c.label, metadata);
}

// The row's date and time are the only clock these logs have: a track is
// dated by them (this test once pinned a status without a time).
TEST(FrSkyRowExpansion, GPSStatusCarriesTheRowsTimeAndSpareWordsAreZero) {
    ParserMetadataHelper metadata = bundledFrSkyMetadata();
    FrSkyExpansion expansion = expandFrSkyRow(
        frskyRowOf({{&FrSkyRecord::gpsSpeed, 10}, {&FrSkyRecord::rssiPrimary, 70}}), metadata);
    // Guards the two indexed accesses below. The order is fixed, with GPS status before the status
    // record.
    ASSERT_EQ(expansion.records.size(), 2u);
    // Copies the payload out of the record. std::get throws if the record holds another kind,
    // which fails the test.
    const auto status = std::get<GPSStatusData>(*expansion.records[0].sensorData());
    // The time comes from the row's own timestamp, written as text with hundredths of a second.
    EXPECT_EQ(status.timeUTC, "14:00:00.00");
    // Counts whole days since 1970: 19855 times 86400 is 1715472000, midnight UTC at the start of
    // that date.
    EXPECT_EQ(status.utcDay, 19855);  // 2024-05-12
    // The whole list is compared, so both its length of two words and their zero values are fixed.
    EXPECT_EQ(std::get<StandardTelemetryData>(*expansion.records[1].sensorData()).spare, (WordList{0, 0}));
}

TEST(FrSkyRowExpansion, APositionWithSatellitesAndNoSpeedGivesTheirCount) {
    ParserMetadataHelper metadata = bundledFrSkyMetadata();
    // Satellites alone give no status record; it is the position beside them that brings it,
    // although the row has no speed.
    FrSkyExpansion expansion = expandFrSkyRow(
        frskyRowOf({{&FrSkyRecord::latitude, 46.5}, {&FrSkyRecord::longitude, 6.6}, {&FrSkyRecord::gpsAltitude, 420},
                    {&FrSkyRecord::satellites, 11}}),
        metadata);
    // The location record comes first and the status second, hence index 1 below.
    ASSERT_EQ(expansion.records.size(), 2u);
    // The payload is built on demand and handed out by value.
    const GPSStatusData status = std::get<GPSStatusData>(*expansion.records[1].sensorData());
    // The count is kept exactly, although the speed in the same record has no reading.
    EXPECT_EQ(status.numSats, 11);
    // No speed column is no speed, never 0 kt (this test once pinned 0.0).
    EXPECT_TRUE(std::isnan(status.speed));
}

// --- Standard-output diagnostics and the registry cross-check

TEST(FrSkyRowExpansion, DiagnosticLinesComeInOrderWithTheBundledRegistry) {
    ParserMetadataHelper metadata = bundledFrSkyMetadata();
    // Chosen to touch each source of output: the receiver voltage brings the link record's line,
    // the fuel level brings the row line, and the battery voltage brings the cross-check, which
    // stays silent because 8.2 V agrees with the bundled registry.
    FrSkyRecord row = frskyRowOf({{&FrSkyRecord::rssiSecondary, -70.6},
                                  {&FrSkyRecord::rxVoltage, 5.0},
                                  {&FrSkyRecord::fuelPercent, 50},
                                  {&FrSkyRecord::batteryVoltage, 8.2}});
    // Row index 3 and time 250 must show up again in the fuel line.
    FrSkyExpansion expansion = expandFrSkyRow(row, metadata, 3, 250);
    // The signal is no frame-loss count: nothing to cross-check in the link record.
    EXPECT_EQ(expansion.output,
              "[DEBUG] FrSkyAdapter: Creating RX_TELEM record - hasRxVoltage=true, hasRssiSecondary=true, "
              "hasVfrSecondary=false\n"
              "[DEBUG] Row 3: fuelPercent=50.0 ts=250\n");

    // A current makes an ESC record without receiver voltage, fuel level or battery voltage, so
    // there is nothing to print or to cross-check.
    FrSkyExpansion quiet = expandFrSkyRow(frskyRowOf({{&FrSkyRecord::current, 3}}), metadata);
    EXPECT_EQ(quiet.output, "");
}

TEST(FrSkyRowExpansion, RegistryCrossCheckReportsWithoutChangingRecords) {
    // Holds the registry documents the cases are built from; declared first, it is also removed
    // last.
    test::TempDir dir;
    // Builds a registry that knows only the given parameters, so each case decides what the
    // cross-check finds.
    auto registry = [&](const std::string& members) {
        return ParserMetadataHelper(test::metadataManagerFromText(dir, test::metadataRegistryDocument(members)));
    };
    // Describes the frame-loss parameter with a chosen encoding. It is there to show that even an
    // odd encoding for it leaves the output unchanged.
    auto rx = [](const std::string& encoding) {
        return test::metadataParameterMember("RX_TELEM.A", "RX_TELEM", "rx1_frameloss", "uint16", "dBm", 0,
                                             encoding);
    };
    // Describes the ESC voltage, the one parameter whose encoding decides the expected text.
    auto esc = [](const std::string& encoding) {
        return test::metadataParameterMember("ESC.voltage", "ESC", "voltage", "uint16", "V", 2, encoding);
    };
    // Catches what loading prints, so that it does not mix with the test's own output; the text
    // itself is not checked.
    test::StdoutCapture loading;
    // The empty argument leaves the manager without a registry, which the "registry not loaded"
    // case needs.
    auto unloaded = ParameterRegistryManager::load(ParameterRegistryManager::SearchOrder::engine, {});
    loading.finish();

    struct Case {
        const char* label;
        ParserMetadataHelper metadata;
        // The adapter multiplies by 100 and cuts, so 8.2 V is 819. The registry's side divides by
        // a scale factor or subtracts an offset: 8.25 with an offset of 9 gives -0.75, and 7.0
        // with a factor of 0.0001 gives 70000. Such results outside the 16-bit range are reported
        // as they are, not wrapped into it.
        double volts;
        // What must follow the receiver line. It is empty when both sides agree, and also when the
        // encoder yields nothing to compare, as with the bcd encoding.
        std::string expected;
    };
    // The link record carries no signal, so only the ESC voltage is
    // cross-checked, whatever the registry says of RX_TELEM.A.
    const std::vector<Case> cases = {
        {"shipped encodings agree", bundledFrSkyMetadata(), 8.2, ""},
        // The registry's quotient for 1.17 V is 116.99999999999999 where the
        // adapter's product is 117.0: both are truncated alike, so they differ.
        {"quotient just below a whole number", bundledFrSkyMetadata(), 1.17,
         "\u26A0\uFE0F FrSkyAdapter: Metadata encoding mismatch for ESC.voltage: legacy=117, metadata=116\n"},
        {"registry not loaded", ParserMetadataHelper(unloaded), 8.2,
         "[ParserMetadataHelper] No metadata found for ESC.voltage\n"},
        {"parameter missing", registry(esc(R"({"type": "scaled", "factor": 0.01})")), 8.2, ""},
        {"encoder gives nothing",
         registry(rx(R"({"type": "computed", "formula": "x"})") + ", " + esc(R"({"type": "bcd", "decimals": 2})")),
         8.2, ""},
        {"results within range that differ",
         registry(rx(R"({"type": "offset", "value": -100})") + ", " + esc(R"({"type": "raw"})")), 8.2,
         "\u26A0\uFE0F FrSkyAdapter: Metadata encoding mismatch for ESC.voltage: legacy=819, metadata=8\n"},
        {"results below range are not wrapped",
         registry(rx(R"({"type": "offset", "value": 200})") + ", " + esc(R"({"type": "offset", "value": 9})")),
         8.25, "\u26A0\uFE0F FrSkyAdapter: Metadata encoding mismatch for ESC.voltage: legacy=825, metadata=-0.75\n"},
        {"result above range is not wrapped", registry(rx(R"({"type": "offset", "value": -128})") + ", " +
                                                       esc(R"({"type": "scaled", "factor": 0.0001})")),
         7.0, "\u26A0\uFE0F FrSkyAdapter: Metadata encoding mismatch for ESC.voltage: legacy=700, metadata=70000.0\n"},
    };
    for (const Case& c : cases) {
        // The secondary signal and receiver voltage are the same in every case, so the receiver
        // line is too; only the battery voltage varies.
        FrSkyRecord row = frskyRowOf({{&FrSkyRecord::rssiSecondary, -70},
                                      {&FrSkyRecord::rxVoltage, 5.0},
                                      {&FrSkyRecord::batteryVoltage, c.volts}});
        FrSkyExpansion expansion = expandFrSkyRow(row, c.metadata);
        // Printed before any mismatch line, because the link record is made before the ESC record.
        const std::string rxLine =
            "[DEBUG] FrSkyAdapter: Creating RX_TELEM record - hasRxVoltage=true, hasRssiSecondary=true, "
            "hasVfrSecondary=false\n";
        // Exact equality also rules out a second mismatch line, such as one for the receiver
        // parameter.
        EXPECT_EQ(expansion.output, rxLine + c.expected) << c.label;

        // The same row expanded with the bundled registry. Any difference from it would mean that
        // the registry had changed the data and not just the report.
        FrSkyExpansion reference = expandFrSkyRow(row, bundledFrSkyMetadata());
        // Stops here if the counts differ, since the loop uses one index for both lists.
        ASSERT_EQ(expansion.records.size(), reference.records.size()) << c.label;
        for (std::size_t i = 0; i < reference.records.size(); ++i) {
            // Compares the payloads by value, field for field, including the ESC voltage whose
            // registry encoding disagrees.
            EXPECT_EQ(expansion.records[i].sensorData(), reference.records[i].sensorData()) << c.label;
        }
    }
}

// --- Row times

TEST(FrSkyRowTicks, SecondsBecomeTruncatedTicksClampedTo32Bits) {
    struct Case {
        double seconds;
        std::uint32_t ticks;
        // Whether a message about clamping must be printed. A value can reach the highest tick
        // without one.
        bool clampLine;
    };
    // A tick is a hundredth of a second: 1.239 s is 123.9 ticks and is cut to 123. The highest
    // tick, 4294967295, is reached exactly at 42949672.95 s without a message; one hundredth more
    // no longer fits and is clamped with one. Negative times and NaN become 0 silently, while
    // infinity is clamped like any time that is too late.
    const std::vector<Case> cases = {
        {-5.0, 0, false},        {0.0, 0, false},         {1.239, 123, false},
        {kNaN, 0, false},        {42949672.95, 4294967295u, false},
        {42949672.96, 4294967295u, true}, {1e12, 4294967295u, true}, {kInf, 4294967295u, true},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from one cannot be counted for the next.
        test::StdoutCapture capture;
        // The 4 is the row number, which the message must name.
        std::uint32_t ticks = FrSkySessionWrapper::tickValue(c.seconds, 4);
        std::string out = capture.finish();
        EXPECT_EQ(ticks, c.ticks) << c.seconds;
        // Checks both directions: the line must be there when a time is clamped and must be
        // missing otherwise.
        EXPECT_EQ(out.find("FrSkyAdapter: Row 4 lies ") != std::string::npos, c.clampLine) << c.seconds << out;
    }
    test::StdoutCapture capture;
    // 43200000 s is 500 days or 4320000000 ticks, a little past the 32-bit limit, so the full
    // wording of the message can be pinned.
    FrSkySessionWrapper::tickValue(43200000.0, 9);
    EXPECT_EQ(capture.finish(),
              "\u26A0\uFE0F FrSkyAdapter: Row 9 lies 43200000.00 s after the session start, beyond the 32-bit tick "
              "range; its timestamp is clamped to 4294967295\n");
}

}  // namespace
}  // namespace veltrana
