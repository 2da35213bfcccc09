// How each payload kind sets the fields of a state, in both providers, with
// the marker values that mean "no reading" (the previous value stays).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Generators/Common/StateProviderFixtures.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

namespace {

// A reading in every ESC field the rules look at. The raw units differ: voltage and current are in
// hundredths, temperatures and BEC current in tenths, and throttle and power in half percent, so
// 100 gives 50. BEC voltage is passed on as it is.
ESCData escFull() {
    ESCData e;
    e.RPM = 1000;
    e.voltage = 1234;
    e.current = 550;
    e.temperatureFET = 455;
    e.throttle = 100;
    e.powerOut = 60;
    e.temperatureBEC = 300;
    e.currentBEC = 15;
    e.voltageBEC = 55;
    return e;
}

// The markers are the highest value each field's width can hold. The BEC fields have none: they
// are left unset, and an unset BEC reading clears the state's field where a marker would keep it.
ESCData escMarkers() {
    ESCData e;
    e.RPM = 0xFFFF;
    e.voltage = 0xFFFF;
    e.current = 0xFFFF;
    e.temperatureFET = 0xFFFF;
    e.throttle = 0xFF;
    e.powerOut = 0xFF;
    return e;  // no BEC readings
}

// Voltage is in hundredths; uptime and temperature are in tenths, so 1234 gives 123.4 and -55
// gives -5.5. The temperature is signed, which is why its marker is 0x7FFF and not 0xFFFF. The two
// signal values have no marker here, so a new record replaces them every time.
StandardTelemetryData standard(std::uint16_t uptime, std::uint16_t voltage, std::int16_t temperature,
                               std::int8_t dBm, std::int8_t rssi) {
    StandardTelemetryData s;
    s.uptime = uptime;
    s.voltage = voltage;
    s.temperature = temperature;
    s.setSignals(dBm, rssi);
    return s;
}

// Altitude is in tenths, so 1234 gives 123.4. The three changes have different values so that a
// mix-up between their time spans would show.
VariometerData vario() {
    VariometerData v;
    v.altitude = 1234;
    v.deltaAltitude_0250ms = 5;
    v.deltaAltitude_1000ms = 30;
    v.deltaAltitude_3000ms = -12;
    return v;
}

// The distance is optional because a status may come without one. The high altitude counts
// thousands: 2 together with a later low part of 125.5 gives 2125.5.
GPSStatusData gpsStatus(std::optional<double> distance) {
    GPSStatusData g;
    g.speed = 10.0;
    g.numSats = 9;
    g.altitudeHigh = 2;
    g.distance = distance;
    return g;
}

// Both coordinates are non-zero, so this counts as a fix and becomes home when it is the first
// one. That gives distance and heading 0, unless a status has already supplied a distance.
GPSLocationData gpsLocation() {
    GPSLocationData l;
    l.altitudeLow = 125.5;
    l.latitude = 47.5;
    l.longitude = 8.25;
    l.course = 90.5;
    l.HDOP = 1.2;
    return l;
}

// The second and third receivers may be absent, which must leave their fields empty rather than
// zero. The session provider shows the three losses as quality A, B and L; the column-oriented one
// fills A and B plus the two frame loss fields. Voltage is in hundredths, so 512 gives 5.12.
RXTelemetryData rxTelemetry(std::optional<std::uint16_t> rx2, std::optional<std::uint16_t> rx3) {
    RXTelemetryData r;
    r.rx1_frameloss = 3;
    r.rx2_frameloss = rx2;
    r.rx3_frameloss = rx3;
    r.rxCombined_frameloss = 7;
    r.holds = 1;
    r.rxVoltage = 512;
    return r;
}

// Values are in hundredths of a g: -150 gives -1.5. The negative ones check that the sign survives
// the scaling.
AccelerometerData accelerometer() {
    AccelerometerData a;
    a.gForceX = -150;
    a.gForceZ = 98;
    a.maxGForceX = 200;
    a.maxGForceZ = 250;
    a.minGForceZ = -300;
    return a;
}

// Values are in tenths, so -123 gives -12.3 and 456 gives 45.6.
Gyro3AxisData gyro() {
    Gyro3AxisData g;
    g.gyroX = -123;
    g.maxGyroZ = 456;
    return g;
}

// In hundredths of a volt: 1260 gives 12.6, but just from the column-oriented provider. The
// session provider leaves the battery voltage empty.
SmartBatteryData battery() {
    SmartBatteryData b;
    b.voltage = 1260;
    return b;
}

using Getter = std::function<std::optional<double>(const TelemetryState&)>;

// Turns a pointer to an optional member into a reader that gives an optional double, so that
// integer and floating-point fields can share one table. An empty field stays empty and is not
// turned into 0.
template <class T>
Getter field(std::optional<T> TelemetryState::*member) {
    return [member](const TelemetryState& s) -> std::optional<double> {
        if (!(s.*member)) return std::nullopt;
        return static_cast<double>(*(s.*member));
    };
}

// One row of the table: the payloads to feed, the field to read, and what each provider must give.
// The providers have separate expectations because they do not fill the same fields. An empty
// expectation demands an empty field; it does not skip the check.
struct RuleCase {
    std::string name;
    std::vector<SensorPayload> payloads;  // applied in order within one bucket
    Getter get;
    std::optional<double> session;  // expected from the session provider
    std::optional<double> column;   // expected from the column-oriented provider
};

// Rows for a marker feed a full payload and then one of markers, and expect the first reading to
// survive. Where a field has no marker, the same pair shows the opposite: the signal goes from -60
// to -70, and the BEC temperature goes from 30 to empty.
const std::vector<RuleCase>& ruleCases() {
    static const std::vector<RuleCase> cases = {
        {"esc rpm by 7 pole pairs", {escFull()}, field(&TelemetryState::escRPM), 1428, 1428},
        {"esc voltage", {escFull()}, field(&TelemetryState::escVoltage), 12.34, 12.34},
        {"esc current", {escFull()}, field(&TelemetryState::escCurrent), 5.5, 5.5},
        {"esc FET temperature", {escFull()}, field(&TelemetryState::escTempFET), 45.5, 45.5},
        {"esc throttle", {escFull()}, field(&TelemetryState::escThrottle), 50, 50},
        {"esc power out", {escFull()}, field(&TelemetryState::escPowerOut), 30, std::nullopt},
        {"esc BEC temperature", {escFull()}, field(&TelemetryState::escTempBEC), 30, std::nullopt},
        {"esc BEC current", {escFull()}, field(&TelemetryState::escCurrentBEC), 1.5, std::nullopt},
        {"esc BEC voltage unscaled", {escFull()}, field(&TelemetryState::escVoltageBEC), 55, std::nullopt},
        {"esc rpm marker keeps", {escFull(), escMarkers()}, field(&TelemetryState::escRPM), 1428, 1428},
        {"esc voltage marker keeps", {escFull(), escMarkers()}, field(&TelemetryState::escVoltage), 12.34, 12.34},
        {"esc current marker keeps", {escFull(), escMarkers()}, field(&TelemetryState::escCurrent), 5.5, 5.5},
        {"esc FET marker keeps", {escFull(), escMarkers()}, field(&TelemetryState::escTempFET), 45.5, 45.5},
        {"esc throttle marker keeps", {escFull(), escMarkers()}, field(&TelemetryState::escThrottle), 50, 50},
        {"esc power marker keeps", {escFull(), escMarkers()}, field(&TelemetryState::escPowerOut), 30, std::nullopt},
        {"esc absent BEC clears", {escFull(), escMarkers()}, field(&TelemetryState::escTempBEC), std::nullopt,
         std::nullopt},
        {"esc markers alone set nothing", {escMarkers()}, field(&TelemetryState::escVoltage), std::nullopt,
         std::nullopt},
        {"pack voltage", {standard(1234, 1180, 255, -60, 40)}, field(&TelemetryState::flightPackVoltage), 11.8,
         11.8},
        {"pack temperature", {standard(1234, 1180, 255, -60, 40)}, field(&TelemetryState::flightPackTemp), 25.5,
         25.5},
        {"negative pack temperature", {standard(1, 1, -55, -60, 40)}, field(&TelemetryState::flightPackTemp), -5.5,
         -5.5},
        {"uptime", {standard(1234, 1180, 255, -60, 40)}, field(&TelemetryState::rxUptime), 123.4, std::nullopt},
        {"pack voltage marker keeps",
         {standard(1234, 1180, 255, -60, 40), standard(0xFFFF, 0xFFFF, 0x7FFF, -70, 35)},
         field(&TelemetryState::flightPackVoltage), 11.8, 11.8},
        {"temperature marker keeps",
         {standard(1234, 1180, 255, -60, 40), standard(0xFFFF, 0xFFFF, 0x7FFF, -70, 35)},
         field(&TelemetryState::flightPackTemp), 25.5, 25.5},
        {"uptime marker keeps",
         {standard(1234, 1180, 255, -60, 40), standard(0xFFFF, 0xFFFF, 0x7FFF, -70, 35)},
         field(&TelemetryState::rxUptime), 123.4, std::nullopt},
        {"signal always replaced",
         {standard(1234, 1180, 255, -60, 40), standard(0xFFFF, 0xFFFF, 0x7FFF, -70, 35)},
         field(&TelemetryState::rxSignalA), -70, -70},
        {"rssi always replaced",
         {standard(1234, 1180, 255, -60, 40), standard(0xFFFF, 0xFFFF, 0x7FFF, -70, 35)},
         field(&TelemetryState::rxRSSI), 35, 35},
        {"barometric altitude", {vario()}, field(&TelemetryState::altitudeBarometric), 123.4, 123.4},
        {"vertical speed from the one-second change", {vario()}, field(&TelemetryState::verticalSpeed), 1.0, 1.0},
        {"vario 250 ms raw", {vario()}, field(&TelemetryState::vario_0250ms), 5, std::nullopt},
        {"vario 3000 ms raw", {vario()}, field(&TelemetryState::vario_3000ms), -12, std::nullopt},
        {"ground speed from knots", {gpsStatus(std::nullopt)}, field(&TelemetryState::groundSpeed), 5.14444, 5.14444},
        {"satellites", {gpsStatus(std::nullopt)}, field(&TelemetryState::gpsNumSatellites), 9, 9},
        {"status distance", {gpsStatus(42.0)}, field(&TelemetryState::gpsDistance), 42, 42},
        {"altitude without status", {gpsLocation()}, field(&TelemetryState::altitude), 125.5, 125.5},
        {"altitude with status thousands", {gpsStatus(std::nullopt), gpsLocation()}, field(&TelemetryState::altitude),
         2125.5, 2125.5},
        {"latitude", {gpsLocation()}, field(&TelemetryState::latitude), 47.5, std::nullopt},
        {"hdop", {gpsLocation()}, field(&TelemetryState::hdop), 1.2, std::nullopt},
        {"course", {gpsLocation()}, field(&TelemetryState::course), 90.5, 90.5},
        {"first fix is home", {gpsLocation()}, field(&TelemetryState::gpsDistance), 0, 0},
        {"first fix heading", {gpsLocation()}, field(&TelemetryState::gpsHeadingToModel), 0, 0},
        {"status distance wins over computed", {gpsStatus(42.0), gpsLocation()}, field(&TelemetryState::gpsDistance),
         42, 42},
        {"rx quality A", {rxTelemetry(std::nullopt, std::nullopt)}, field(&TelemetryState::rxQualityA), 3, 3},
        {"rx quality B absent", {rxTelemetry(std::nullopt, std::nullopt)}, field(&TelemetryState::rxQualityB),
         std::nullopt, std::nullopt},
        {"rx quality B", {rxTelemetry(4, 5)}, field(&TelemetryState::rxQualityB), 4, 4},
        {"rx quality L", {rxTelemetry(4, 5)}, field(&TelemetryState::rxQualityL), 5, std::nullopt},
        {"rx1 frame loss", {rxTelemetry(4, 5)}, field(&TelemetryState::rx1Frameloss), std::nullopt, 3},
        {"rx2 frame loss", {rxTelemetry(4, 5)}, field(&TelemetryState::rx2Frameloss), std::nullopt, 4},
        {"fades", {rxTelemetry(4, 5)}, field(&TelemetryState::rxFades), 7, 7},
        {"holds", {rxTelemetry(4, 5)}, field(&TelemetryState::rxHolds), 1, 1},
        {"rx voltage", {rxTelemetry(4, 5)}, field(&TelemetryState::rxVoltage), 5.12, 5.12},
        {"accel x signed", {accelerometer()}, field(&TelemetryState::accelX), -1.5, -1.5},
        {"accel z", {accelerometer()}, field(&TelemetryState::accelZ), 0.98, 0.98},
        {"accel z min", {accelerometer()}, field(&TelemetryState::accelZMin), -3, std::nullopt},
        {"gyro x signed", {gyro()}, field(&TelemetryState::gyroX), -12.3, -12.3},
        {"gyro z max", {gyro()}, field(&TelemetryState::gyroZMax), 45.6, std::nullopt},
        {"smart battery voltage", {battery()}, field(&TelemetryState::batteryVoltage), std::nullopt, 12.6},
    };
    return cases;
}

// Compares presence first and values second. A failed assertion here leaves just this helper, so
// the caller goes on with the other provider and the remaining rows.
void expectValue(const std::optional<double>& actual, const std::optional<double>& expected, const char* provider,
                 const std::string& name) {
    SCOPED_TRACE(std::string(provider) + ": " + name);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        // Scaled values such as 12.34 need not be exact in binary, hence the small tolerance.
        EXPECT_NEAR(*actual, *expected, 1e-9);
    }
}

}  // namespace

// Each row gets a fresh parser, so nothing carries over from the row before. Both providers read
// the same records and are held to their own column of the table.
TEST(StatePayloadRules, EachPayloadSetsItsFieldsWithMarkersKeepingTheLastReading) {
    test::StdoutCapture quiet;
    for (const RuleCase& c : ruleCases()) {
        auto parser = test::StateFixtureParser::make();
        // Every payload inside one bucket: (1.0, 2.0].
        std::uint32_t tick = 101;
        // Each payload gets its own tick, 1.01 and then 1.02 seconds, so that sorting by time
        // keeps the order of the row. The marker rows depend on that order.
        for (const SensorPayload& p : c.payloads) parser->add(tick++, p);
        auto session = makeStateProvider(*parser, 1, 1.0, std::nullopt);
        auto column = makeColumnOrientedStateProvider(*parser, 1, 1.0, std::nullopt);
        // Exactly one bucket must come out, otherwise the lookups at 2.0 would not describe the
        // state after the row's last payload.
        ASSERT_EQ(session->getStateTimestamps(), std::vector<double>{2.0}) << c.name;
        ASSERT_EQ(column->getStateTimestamps(), std::vector<double>{2.0}) << c.name;
        expectValue(c.get(session->getState(2.0)), c.session, "session", c.name);
        expectValue(c.get(column->getState(2.0)), c.column, "column", c.name);
    }
    quiet.finish();
}

// Both providers must derive the same speed from the same model parameters.
TEST(StatePayloadRules, MotorPolesSetThePolePairsOfTheSpeed) {
    struct Case {
        std::optional<ModelParameters> parameters;
        std::optional<std::int64_t> rpm;
    };
    // The speed is the raw reading times ten, divided by the pole pairs, with the fraction
    // dropped. For 1000 and 12 poles that is 10000 / 6, or 1666. Missing parameters or a missing
    // pole count mean 7 pairs, hence 1428. An odd count is rounded down, so 3 poles make one pair
    // and give 10000.
    const Case cases[] = {
        {std::nullopt, 1428},
        {ModelParameters{std::nullopt, "No poles"}, 1428},
        {ModelParameters{14, "Fourteen"}, 1428},
        {ModelParameters{12, "Twelve"}, 1666},
        {ModelParameters{3, "Three"}, 10000},
        {ModelParameters{2, "Two"}, 10000},
        // Fewer than one pole pair: no speed can be derived, rather than a division by zero.
        {ModelParameters{1, "One"}, std::nullopt},
        {ModelParameters{0, "None"}, std::nullopt},
        {ModelParameters{-4, "Negative"}, std::nullopt},
    };
    test::StdoutCapture quiet;
    for (const Case& c : cases) {
        auto parser = test::StateFixtureParser::make();
        ESCData esc;
        esc.RPM = 1000;
        parser->add(100, esc);
        SCOPED_TRACE(c.parameters ? c.parameters->modelName : "no parameters");
        // The reading at tick 100 lies exactly on bucket 1.0, so that bucket already holds it.
        EXPECT_EQ(makeStateProvider(*parser, 1, 1.0, c.parameters)->getState(1.0).escRPM, c.rpm);
        EXPECT_EQ(makeColumnOrientedStateProvider(*parser, 1, 1.0, c.parameters)->getState(1.0).escRPM, c.rpm);
    }
    quiet.finish();
}

// A zero, negative, NaN or infinite size cannot divide time into buckets. Building must still come
// to an end, and each lookup then gives the empty state of session 1, although the parser holds
// readings.
TEST(StatePayloadRules, UnusableBucketSizesGiveNoBuckets) {
    test::StdoutCapture quiet;
    for (double size : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto parser = test::StateFixtureParser::make();
        parser->add(100, escFull()).add(250, escFull());
        auto session = makeStateProvider(*parser, 1, size, std::nullopt);
        auto column = makeColumnOrientedStateProvider(*parser, 1, size, std::nullopt);
        SCOPED_TRACE(size);
        EXPECT_TRUE(session->getStateTimestamps().empty());
        EXPECT_TRUE(column->getStateTimestamps().empty());
        EXPECT_EQ(session->getState(1.0), TelemetryState(1));
        EXPECT_EQ(column->getState(1.0), TelemetryState(1));
        // The size is reported back as it was given. NaN is unequal even to itself, so it needs
        // its own test.
        EXPECT_TRUE(std::isnan(size) ? std::isnan(session->timeBucketSize()) : session->timeBucketSize() == size);
    }
    quiet.finish();
}

// A bucket time holds what stood at that instant: the last reading at or
// before it, never one taken after it, and nothing before the first one.
TEST(StatePayloadRules, EachBucketTimeHoldsTheReadingsAsTheyStoodThen) {
    // Times are in hundredths of a second, so 199 is 1.99 seconds, and 1000 centivolts are 10.0
    // volts.
    struct Reading {
        std::uint32_t ticks;
        std::uint16_t centivolts;
    };
    struct Case {
        const char* name;
        double bucket;
        std::vector<Reading> readings;
        double at;
        std::optional<double> volts;
    };
    // The rows place readings one tick either side of a bucket time. With bucket 2.0, a reading at
    // 2.00 belongs to it, while one at 2.01 first shows at 3.0. The 0.1 rows matter because tenths
    // are not exact in binary, and a reading at 0.30 must not slip into bucket 0.4.
    const Case cases[] = {
        {"reading exactly at the bucket time", 1.0, {{150, 1000}, {200, 1100}, {210, 1200}}, 2.0, 11.0},
        {"reading just before", 1.0, {{150, 1000}, {199, 1100}, {201, 1200}}, 2.0, 11.0},
        {"reading just after is the next bucket's", 1.0, {{150, 1000}, {201, 1200}}, 2.0, 10.0},
        {"the one after stands at the next bucket", 1.0, {{150, 1000}, {201, 1200}}, 3.0, 12.0},
        {"none yet", 1.0, {{201, 1200}}, 2.0, std::nullopt},
        {"half seconds, exactly at", 0.5, {{12349, 900}, {12350, 1000}, {12351, 1100}}, 123.5, 10.0},
        {"tenths, exactly at", 0.1, {{29, 900}, {30, 1000}, {31, 1100}}, 0.3, 10.0},
        {"tenths, just after", 0.1, {{29, 900}, {30, 1000}, {31, 1100}}, 0.4, 11.0},
    };
    test::StdoutCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = test::StateFixtureParser::make();
        // A barometric reading opens the asked bucket whether or not the
        // ESC has spoken by then.
        const auto baroTicks = static_cast<std::uint32_t>(std::llround(c.at * 100.0)) - 1;
        // One tick before the asked time, so 199 for bucket 2.0. In the row where the voltage is
        // still missing, bucket 2.0 would not exist without this record. It carries no voltage and
        // so cannot affect the value under test.
        parser->add(baroTicks, vario());
        // The barometric record was added first although most of these readings are earlier, so
        // the providers must sort by time before they form buckets.
        for (const Reading& r : c.readings) {
            ESCData esc = escFull();
            esc.voltage = r.centivolts;
            parser->add(r.ticks, esc);
        }
        auto session = makeStateProvider(*parser, 1, c.bucket, std::nullopt);
        auto column = makeColumnOrientedStateProvider(*parser, 1, c.bucket, std::nullopt);
        // The pointers are borrowed from the two owners above, which outlive this loop.
        for (const TelemetryStateProvider* provider : {session.get(), column.get()}) {
            const std::vector<double> times = provider->getStateTimestamps();
            // An exact comparison on purpose: the bucket time must be the same double as the
            // literal. Adding 0.1 three times gives slightly more than 0.3 and would not be found.
            ASSERT_NE(std::find(times.begin(), times.end(), c.at), times.end());
            const TelemetryState state = provider->getState(c.at);
            EXPECT_EQ(state.timestamp, c.at);
            // Checked before the dereference below; in the row without a voltage so far, both
            // sides must be empty.
            ASSERT_EQ(state.escVoltage.has_value(), c.volts.has_value());
            if (c.volts) {
                EXPECT_NEAR(*state.escVoltage, *c.volts, 1e-9);
            }
        }
    }
    quiet.finish();
}
