#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "PayloadTestSupport.hpp"

using namespace veltrana;
using test::payload;

namespace {

// The kind of record each sensor byte decodes into (nothing for a session start).
std::optional<SensorType> decodedKind(std::uint8_t sensor, std::span<const std::uint8_t> bytes) {
    std::optional<SensorPayload> decoded = decodeSensorPayload(sensor, 0, bytes);
    if (!decoded) return std::nullopt;
    return asSensorData(*decoded).sensorType();
}

}  // namespace

TEST(PayloadDecoding, EveryKindDispatchesToItsRecord) {
    const auto bytes = payload({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    for (SensorType kind : allSensorTypes) {
        SCOPED_TRACE(std::string(sensorTypeName(kind)));
        std::optional<SensorType> got = decodedKind(rawValue(kind), bytes);
        if (kind == SensorType::sessionStart) {
            EXPECT_FALSE(got);
        } else if (kind == SensorType::rxTelemetryAlt) {
            EXPECT_EQ(got, SensorType::rxTelemetry);  // both RX telemetry bytes decode alike
        } else {
            EXPECT_EQ(got, kind);
        }
    }
}

TEST(PayloadDecoding, UnknownSensorBytesGiveNullSensorData) {
    const auto bytes = payload({0xDE, 0xAD});
    for (int sensor : {0x04, 0x7D, 0x80, 0xFD}) {
        std::optional<SensorPayload> decoded = decodeSensorPayload(static_cast<std::uint8_t>(sensor), 0, bytes);
        ASSERT_TRUE(decoded) << sensor;
        const NullSensorData* null = std::get_if<NullSensorData>(&*decoded);
        ASSERT_NE(null, nullptr) << sensor;
        EXPECT_EQ(null->sensorType(), SensorType::nullSensor);
        EXPECT_EQ(null->rawData, ByteList(bytes.begin(), bytes.end()));
    }
}

// The kinds of nearly every record are decoded straight into the payload
// that holds them: each must be the very record its kind's own decoder
// gives, for any bytes (BCD nibbles above nine included).
TEST(PayloadDecoding, KindsDecodedInPlaceEqualTheirOwnDecoders) {
    std::mt19937 rng(11);
    auto expect = [](auto decoded, std::uint8_t sensor, const std::array<std::uint8_t, 14>& bytes) {
        using Record = typename decltype(decoded)::value_type;
        ASSERT_TRUE(decoded);
        const std::optional<SensorPayload> payload = decodeSensorPayload(sensor, 0, bytes);
        ASSERT_TRUE(payload) << int(sensor);
        const Record* record = std::get_if<Record>(&*payload);
        ASSERT_NE(record, nullptr) << int(sensor);
        EXPECT_EQ(*record, *decoded) << int(sensor);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        std::array<std::uint8_t, 14> bytes{};
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
        expect(GPSLocationData::from(bytes), 0x16, bytes);
        expect(GPSStatusData::from(bytes), 0x17, bytes);
        expect(StandardTelemetryData::from(bytes), 0x7E, bytes);
        expect(RXTelemetryData::from(bytes), 0xFF, bytes);
        expect(RXTelemetryData::from(bytes), 0x7F, bytes);
        expect(PowerBoxData::from(bytes), 0x03, bytes);
        expect(AirspeedSensorData::from(bytes), 0x11, bytes);
        expect(TemperatureSensorData::from(bytes), 0x01, bytes);
        expect(NullSensorData::from(bytes), 0x00, bytes);
        expect(NullSensorData::from(bytes), 0x80, bytes);
    }
}

// A pass over many records decodes each into the payload it keeps for the
// kind, or into one payload whatever the kind: every record must come out as
// a fresh decode gives it, whatever the payload held before, and a record
// that gives nothing must leave the payload as it was.
TEST(PayloadDecoding, DecodingIntoAKeptPayloadGivesAFreshDecode) {
    std::mt19937 rng(5);
    std::vector<SensorPayload> perKind(256);
    SensorPayload shared;
    for (int trial = 0; trial < 20000; ++trial) {
        // Mostly the known kinds, any byte now and then.
        const std::uint8_t sensor = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng())
                                                   : rawValue(allSensorTypes[rng() % std::size(allSensorTypes)]);
        const std::uint8_t number = static_cast<std::uint8_t>(rng() % 3);
        std::vector<std::uint8_t> bytes(rng() % 50 == 0 ? 13 : 14);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
        SCOPED_TRACE(::testing::Message() << "sensor " << int(sensor) << " record " << int(number));
        const std::optional<SensorPayload> fresh = decodeSensorPayload(sensor, number, bytes);
        for (SensorPayload* into : {&perKind[sensor], &shared}) {
            const SensorPayload before = *into;
            const bool decoded = decodeSensorPayload(sensor, number, bytes, *into);
            ASSERT_EQ(decoded, fresh.has_value());
            ASSERT_EQ(*into, decoded ? *fresh : before);
        }
    }
}

TEST(PayloadDecoding, ShortPayloadsGiveNothingForEveryKind) {
    const std::vector<std::uint8_t> thirteen(13, 0x11);
    for (int sensor = 0; sensor < 256; ++sensor) {
        EXPECT_FALSE(decodeSensorPayload(static_cast<std::uint8_t>(sensor), 0, thirteen)) << sensor;
        EXPECT_FALSE(decodeSensorPayload(static_cast<std::uint8_t>(sensor), 0, {})) << sensor;
    }
    EXPECT_FALSE(GPSLocationData::from(thirteen));
    EXPECT_FALSE(RadioInputData::fromRecord1(thirteen));
    EXPECT_FALSE(PowerBoxData::from(thirteen));
}

TEST(PayloadDecoding, BytesPastTheFourteenthAreIgnored) {
    std::vector<std::uint8_t> twenty(20, 0xEE);
    for (std::size_t i = 0; i < 14; ++i) twenty[i] = static_cast<std::uint8_t>(i);
    const std::span<const std::uint8_t> first14(twenty.data(), 14);
    for (SensorType kind : allSensorTypes) {
        EXPECT_EQ(decodeSensorPayload(rawValue(kind), 0, twenty), decodeSensorPayload(rawValue(kind), 0, first14))
            << sensorTypeName(kind);
    }
    EXPECT_EQ(PowerBoxData::from(twenty)->rawData.size(), 14u);
}

// A status's signal byte is a level in dBm below 0 and a percentage above
// it; 0 and 0x80 are no reading, and fill no field of a unit.
TEST(PayloadDecoding, StandardTelemetrySignalSigns) {
    struct Case {
        int byte;
        std::int8_t value;
        std::optional<std::int8_t> dbm;
        std::optional<std::int8_t> percent;
        std::optional<SignalUnit> unit;  // none: no reading
    };
    const Case cases[] = {
        {0xB5, -75, -75, std::nullopt, SignalUnit::dBm},
        {0x50, 80, std::nullopt, 80, SignalUnit::percent},
        {0x00, 0, std::nullopt, std::nullopt, std::nullopt},
        {0x80, -128, std::nullopt, std::nullopt, std::nullopt},
        {0x81, -127, -127, std::nullopt, SignalUnit::dBm},
        {0x7F, 127, std::nullopt, 127, SignalUnit::percent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        StandardTelemetryData rx1 = *StandardTelemetryData::from(payload({0, 0, 0, 0, 0, 0, c.byte, 0}));
        EXPECT_EQ(rx1.dBm_A, c.value);
        EXPECT_EQ(rx1.rssi_rx1_dbm, c.dbm);
        EXPECT_EQ(rx1.rssi_rx1_percent, c.percent);
        EXPECT_FALSE(rx1.rssi_rx1_db);
        EXPECT_FALSE(rx1.rssi_rx2_dbm || rx1.rssi_rx2_percent);
        EXPECT_EQ(rx1.signalAUnit(), c.unit);
        EXPECT_EQ(rx1.signalA(), c.unit ? std::optional<std::int8_t>(c.value) : std::nullopt);
        EXPECT_EQ(rx1.signalUnitOf("dBm_A"), c.unit);
        EXPECT_EQ(rx1.description().find("dBm_A: n/a") != std::string::npos, !c.unit) << rx1.description();

        StandardTelemetryData rx2 = *StandardTelemetryData::from(payload({0, 0, 0, 0, 0, 0, 0, c.byte}));
        EXPECT_EQ(rx2.RSSI, c.value);
        EXPECT_EQ(rx2.rssi_rx2_dbm, c.dbm);
        EXPECT_EQ(rx2.rssi_rx2_percent, c.percent);
        EXPECT_EQ(rx2.signalBUnit(), c.unit);
        EXPECT_EQ(rx2.signalUnitOf("RSSI"), c.unit);
        EXPECT_EQ(rx2.description().find("RSSI: n/a") != std::string::npos, !c.unit) << rx2.description();
    }
}

// A unit given (a FrSky column's) puts a reading in its field whatever its
// sign; none given, the sign tells, as for a status byte.
TEST(PayloadDecoding, StandardTelemetrySignalsInAGivenUnit) {
    struct Case {
        std::int8_t value;
        std::optional<SignalUnit> given;
        std::optional<SignalUnit> unit;
    };
    const Case cases[] = {
        {47, SignalUnit::dB, SignalUnit::dB},           {-59, SignalUnit::dBm, SignalUnit::dBm},
        {80, SignalUnit::percent, SignalUnit::percent}, {47, std::nullopt, SignalUnit::percent},
        {-59, std::nullopt, SignalUnit::dBm},           {0, SignalUnit::dB, std::nullopt},
        {-128, SignalUnit::dBm, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.value));
        StandardTelemetryData d;
        d.setSignals(c.value, c.value, c.given, c.given);
        EXPECT_EQ(d.signalAUnit(), c.unit);
        EXPECT_EQ(d.signalBUnit(), c.unit);
        const std::optional<std::int8_t> held = c.unit ? std::optional<std::int8_t>(c.value) : std::nullopt;
        EXPECT_EQ(d.rssi_rx1_db, c.unit == SignalUnit::dB ? held : std::nullopt);
        EXPECT_EQ(d.rssi_rx2_dbm, c.unit == SignalUnit::dBm ? held : std::nullopt);
        EXPECT_EQ(d.rssi_rx1_percent, c.unit == SignalUnit::percent ? held : std::nullopt);
    }
}

// A session's least signal value is in the one unit its readings came in;
// where a status gave levels and percentages by sign, a least value below 0
// is a level.
TEST(PayloadDecoding, TheUnitOfALeastSignalValue) {
    SignalUnitsSeen none;
    EXPECT_FALSE(none.unitOf(-60));
    SignalUnitsSeen decibels;
    decibels.add(SignalUnit::dB);
    EXPECT_EQ(decibels.unitOf(47), SignalUnit::dB);
    SignalUnitsSeen bySign;
    bySign.add(SignalUnit::percent);
    bySign.add(SignalUnit::dBm);
    EXPECT_EQ(bySign.unitOf(-60), SignalUnit::dBm);
    EXPECT_EQ(bySign.unitOf(40), SignalUnit::percent);
    EXPECT_EQ(signalUnitText(SignalUnit::dBm), "dBm");
    EXPECT_EQ(signalUnitText(SignalUnit::dB), "dB");
    EXPECT_EQ(signalUnitText(SignalUnit::percent), "%");
}

TEST(PayloadDecoding, StandardTelemetryKeepsSpareWords) {
    StandardTelemetryData d = *StandardTelemetryData::from(payload({0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0xAB, 0xCD, 9, 9}));
    EXPECT_EQ(d.spare, (WordList{0x1234, 0xABCD}));
}

TEST(PayloadDecoding, RXTelemetryMarksAbsentReceivers) {
    RXTelemetryData d = *RXTelemetryData::from(payload({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFE}));
    EXPECT_EQ(d.rx1_frameloss, 0xFFFF);  // the first receiver has no marker
    EXPECT_FALSE(d.rx2_frameloss);
    EXPECT_EQ(d.rx3_frameloss, 2);
    // 0xFFFE is a count just below 65536: a counter gone below zero, no reading.
    EXPECT_FALSE(d.rx4_frameloss);
    std::optional<SensorPayload> alt = decodeSensorPayload(0x7F, 0, payload({}));
    EXPECT_EQ(asSensorData(*alt).sensorType(), SensorType::rxTelemetry);
}

TEST(PayloadDecoding, ESCMarkersAndFuel) {
    ESCData absent = *ESCData::from(payload({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_FALSE(absent.temperatureBEC || absent.currentBEC || absent.voltageBEC || absent.fuelPercent);
    ESCData present = *ESCData::from(payload({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE, 0xFE, 0x00, 0, 0}));
    EXPECT_EQ(present.temperatureBEC, 0xFFFE);
    EXPECT_EQ(present.currentBEC, 0xFE);
    EXPECT_EQ(present.voltageBEC, 0);
    EXPECT_FALSE(present.fuelPercent);
}

TEST(PayloadDecoding, TextGeneratorTrimsPaddingOnlyAtTheEnds) {
    EXPECT_EQ(TextGenData::from(payload({7, '\t', ' ', 'A', ' ', 'B', 0, 'C', 0, ' ', '\t'}))->text,
              std::string("A B\0C", 5));
    EXPECT_EQ(TextGenData::from(payload({7}))->text, "");
    TextGenData notAscii = *TextGenData::from(payload({9, 'O', 'K', 0xC3, 0xA9}));
    EXPECT_EQ(notAscii.lineNumber, 9);
    EXPECT_EQ(notAscii.text, "");  // the record is still produced
}

TEST(PayloadDecoding, AltZeroAndFlightControllerKeepTheWholePayload) {
    const auto bytes = payload({0xAA, 0xBB, 0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4, 5, 6, 7, 8});
    AltZeroData zero = *AltZeroData::from(bytes);
    EXPECT_EQ(zero.offsetValue, 0x12345678u);
    EXPECT_EQ(zero.rawData, ByteList(bytes.begin(), bytes.end()));
    FlightCtrlStatusData fc = *FlightCtrlStatusData::from(bytes);
    EXPECT_EQ(fc.flightMode, 0xAA);
    EXPECT_EQ(fc.rawData, ByteList(bytes.begin(), bytes.end()));
}

TEST(PayloadDecoding, RecordsAreSmallValues) {
    // Every record lives inline in the variant; texts fit the string's own
    // buffer for anything a 14-byte payload can carry.
    EXPECT_LE(sizeof(SensorPayload), 96u);
    static_assert(std::is_nothrow_move_constructible_v<SensorPayload>);
}

// Payloads cut from the shared logs and made up beside them: a record is an
// acceleration only where its peaks are in order and hold its axes, give or
// take the lag by which the sensor's peaks trail its readings.
TEST(PayloadDecoding, AccelerometerRecordIsAReadingOnlyWhereItCanBeAnAcceleration) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 14> bytes;
        bool reading;
    };
    const Case cases[] = {
        {"POST_383 at rest, tilted: 1 g over three axes",
         {0xFF, 0xB7, 0xFF, 0xCB, 0x00, 0x32, 0x05, 0x1E, 0x05, 0xA3, 0x03, 0xA2, 0xFD, 0x48}, true},
        {"POST_517_1: the least Z trails the axis by 0.1 g",
         {0x00, 0x24, 0x00, 0x11, 0xFF, 0xA4, 0x01, 0x07, 0x00, 0x33, 0x02, 0x0E, 0xFF, 0xAE}, true},
        {"POST_474_1: X 52 g, least Z 26 g above the greatest",
         {0x14, 0x50, 0x00, 0x00, 0x03, 0x98, 0x00, 0xC8, 0x03, 0x20, 0x08, 0xFC, 0x0A, 0x28}, false},
        {"POST_474_1: least Z equal to the greatest, 16 g above the axis",
         {0x14, 0x50, 0x00, 0x00, 0x04, 0x10, 0x05, 0x14, 0x03, 0x20, 0x0A, 0x28, 0x0A, 0x28}, false},
        {"POST_474_2: Y 4 g with every peak 0",
         {0xFF, 0xF7, 0x01, 0x96, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false},
        {"a negative peak of X", {0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0xFF, 0x9C, 0x00, 0x0A, 0x00, 0x64, 0x00, 0x00},
         false},
        {"X beyond its peak by more than the lag",
         {0x00, 0x64, 0x00, 0x00, 0x00, 0x64, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x64, 0x00, 0x00}, false},
        {"markers for peaks leave the axes unjudged",
         {0x00, 0x64, 0x00, 0x00, 0x00, 0x64, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<SensorPayload> decoded = decodeSensorPayload(0x14, 0, c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::get<AccelerometerData>(*decoded).isReading(), c.reading);
    }
}

// A status's clock is a time of day only when every part is two digits
// within its range: any other text (a garbled payload's, a FrSky row's own)
// gives no second of the day.
TEST(PayloadDecoding, GPSStatusClockReadsOnlyTimesOfDay) {
    struct Case {
        const char* clock;
        std::optional<double> second;
    };
    const Case cases[] = {
        {"12:34:56.78", 12 * 3600.0 + 34 * 60.0 + 56 + 0.78},
        {"23:59:59.99", 86399.99},
        {"00:00:00.00", 0.0},
        {"07:05:09", 7 * 3600.0 + 5 * 60.0 + 9},
        {"24:00:00.00", std::nullopt},
        {"12:60:00.00", std::nullopt},
        {"12:00:60.00", std::nullopt},
        {"44:75:00.00", std::nullopt},
        {"1A:34:56.78", std::nullopt},
        {"12:3::56.78", std::nullopt},
        {"/2:34:56.78", std::nullopt},
        {"12:34:56.7A", std::nullopt},
        {"12:34:56.0/", std::nullopt},
        {"\xB2:34:56.78", std::nullopt},
        {"12-34-56.78", std::nullopt},
        {"12:34:56,78", std::nullopt},
        {"12:34:56.7", std::nullopt},
        {"12:34:56.780", std::nullopt},
        {"2:34:56.78", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        GPSStatusData status;
        status.timeUTC = c.clock;
        const std::optional<double> second = status.secondOfDay();
        ASSERT_EQ(second.has_value(), c.second.has_value());
        if (second) {
            EXPECT_DOUBLE_EQ(*second, *c.second);
        }
        // A status without a clock is read as it is; one with a clock only when it is a time.
        EXPECT_EQ(status.isReading(), status.timeUTC.empty() || c.second.has_value());
    }
}

// Whether a status is a reading is told from its clock's characters all at
// once, not field by field as its second of the day is read: every character
// of a clock, in turn, takes every byte value, and the two must agree.
TEST(PayloadDecoding, GPSStatusIsAReadingJustWhenItsClockGivesASecond) {
    for (const std::string clock : {"12:34:56.78", "23:59:59.99", "07:05:09", "19:40:30"}) {
        for (std::size_t at = 0; at < clock.size(); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                GPSStatusData status;
                status.timeUTC = clock;
                status.timeUTC[at] = static_cast<char>(byte);
                SCOPED_TRACE(status.timeUTC);
                EXPECT_EQ(status.isReading(), status.secondOfDay().has_value());
            }
        }
    }
}
