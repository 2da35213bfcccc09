/*
 * Checks the synthetic flight generator with the project's own TLM reader as the judge. The
 * encoder tests send single payloads through an encoder and back through the matching decoder. The
 * log tests generate whole sessions from options and a seed, write them to a temporary folder,
 * parse them and hold the result against the truth the generator returned. The last test works the
 * other way round: it reads the bundled example and compares it with a log generated on the spot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "Parsers/TLM/TLMParser.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// Nothing here tells whether the parse went well, so the tests look at the session count before
// they use the parser.
std::unique_ptr<TLMParser> parse(const std::string& path) {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto parser = std::make_unique<TLMParser>(logger);
    parser->parseFile(path);
    return parser;
}

// Gives one kind of payload in log order. Records that do not decode, or decode to another kind,
// are passed over, so a session without that kind gives an empty vector. Sessions count from 1
// here.
template <class Record>
std::vector<Record> decodeAll(const TLMParser& parser, int session) {
    std::vector<Record> out;
    for (const TLMRecord& r : parser.getRecords(session)) {
        if (std::optional<SensorPayload> p = parser.parseSensorData(r)) {
            if (const Record* record = std::get_if<Record>(&*p)) out.push_back(*record);
        }
    }
    return out;
}

// Metres between two positions (small distances).
double metresBetween(double lat1, double lon1, double lat2, double lon2) {
    // Metres in a degree of latitude; a degree of longitude shrinks with the cosine of the
    // latitude. A difference of 0.001 degrees north to south gives 111.32 m.
    const double k = 111320.0;
    return std::hypot((lat1 - lat2) * k, (lon1 - lon2) * k * std::cos(lat1 * 3.14159265358979 / 180.0));
}

}  // namespace

TEST(SyntheticFlightEncoders, PlainPayloadsRoundTrip) {
    ESCData esc;
    esc.RPM = 4321;
    esc.voltage = 1489;
    esc.temperatureFET = 512;
    // The value an ESC without a current reading holds, as the third session of the reader test
    // shows; it has to come back unchanged like a real reading.
    esc.current = 0xFFFF;
    esc.currentBEC = 11;
    esc.throttle = 150;
    esc.powerOut = 148;
    EXPECT_EQ(ESCData::from(synth::encodeESC(esc)), esc);

    VariometerData vario;
    // Below zero on purpose, as is the temperature further down: the sign has to survive the
    // encoding.
    vario.altitude = -123;
    vario.deltaAltitude_3000ms = 321;
    EXPECT_EQ(VariometerData::from(synth::encodeVariometer(vario)), vario);

    RXTelemetryData rx;
    rx.rx1_frameloss = 3;
    rx.rx2_frameloss = 4;
    rx.rxVoltage = 590;
    EXPECT_EQ(RXTelemetryData::from(synth::encodeRXTelemetry(rx)), rx);

    StandardTelemetryData telemetry;
    telemetry.uptime = 1234;
    telemetry.temperature = -55;
    telemetry.setSignals(-70, 90);
    EXPECT_EQ(StandardTelemetryData::from(synth::encodeStandardTelemetry(telemetry)), telemetry);
}

TEST(SyntheticFlightEncoders, GPSRoundTripsToTheDigitsItHolds) {
    struct Case {
        double lat, lon;
    };
    // The positions cover the four pairs of hemispheres, longitudes of three digits and one just
    // west of zero, where only the sign tells west from east.
    for (const Case& c : {Case{47.6020567, 122.1666667}, Case{-33.8688, 151.2093}, Case{51.4779, -0.0015},
                          Case{-23.2999600, -47.3735783}, Case{0.5, -179.9}}) {
        synth::GPSFix fix;
        fix.latitude = c.lat;
        fix.longitude = c.lon;
        fix.altitude = 1987.65;
        fix.course = 359.96;  // rounds to 0.0
        fix.hdop = 0.84;
        GPSLocationData location = *GPSLocationData::from(synth::encodeGPSLocation(fix));
        // Minutes carry four decimals: about 2e-6 degrees.
        EXPECT_NEAR(location.latitude, c.lat, 2e-6);
        EXPECT_NEAR(location.longitude, c.lon, 2e-6);
        // The location record holds the altitude in tenths and without its thousands: 1987.65
        // rounds to 1987.7, which leaves 987.7.
        EXPECT_DOUBLE_EQ(location.altitudeLow, 987.7);
        EXPECT_DOUBLE_EQ(location.course, 0.0);
        EXPECT_DOUBLE_EQ(location.HDOP, 0.8);

        synth::GPSStatus status;
        status.altitude = fix.altitude;
        // The thousands travel in the status record, so they are copied over by hand before
        // altitude() can join the two parts: one thousand and 987.7 make 1987.7.
        location.altitudeHigh = GPSStatusData::from(synth::encodeGPSStatus(status))->altitudeHigh;
        EXPECT_NEAR(location.altitude(), 1987.7, 1e-9);
    }
    synth::GPSStatus status;
    status.speedKnots = 38.76;
    // Hundredths of a second since midnight: 14:05:09 is 50709 s, so the value is 5070937 and
    // reads back as 14:05:09.37.
    status.utcHundredths = ((14 * 60 + 5) * 60 + 9) * 100 + 37;
    status.satellites = 11;
    GPSStatusData decoded = *GPSStatusData::from(synth::encodeGPSStatus(status));
    EXPECT_DOUBLE_EQ(decoded.speed, 38.8);
    EXPECT_EQ(decoded.timeUTC, "14:05:09.37");
    EXPECT_EQ(decoded.numSats, 11);
    // This status was given no altitude, so it must carry no thousands.
    EXPECT_EQ(decoded.altitudeHigh, 0);
}

TEST(SyntheticFlight, SameSeedSameBytes) {
    synth::SyntheticFlightOptions options;
    options.seed = 77;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0, false, "A"}};
    const auto a = synth::encodeTLM(synth::generateFlightLog(options).sessions);
    const auto b = synth::encodeTLM(synth::generateFlightLog(options).sessions);
    EXPECT_EQ(a, b);
    // Without this half, a generator that ignored its seed would pass.
    options.seed = 78;
    EXPECT_NE(a, synth::encodeTLM(synth::generateFlightLog(options).sessions));
}

TEST(SyntheticFlight, ReaderReadsBackWhatWasWritten) {
    test::TempDir dir;
    synth::SyntheticFlightOptions options;
    options.seed = 4242;
    // High enough that the climb crosses 1000 m, so the altitude checks below depend on the
    // thousands in the status records.
    options.fieldElevation = 960.0;
    // The flag set in the third session is what leaves its ESC without a current reading.
    options.sessions = {
        synth::FlightSpec{synth::SessionProfile::flight, 5.0, false, "Cub"},
        synth::FlightSpec{synth::SessionProfile::ground, 1.0, false, "Cub"},
        synth::FlightSpec{synth::SessionProfile::flight, 3.0, true, "Cub"},
    };
    const std::string path = dir.file("flights.tlm");
    const std::vector<synth::SessionTruth> truth = synth::writeFlightLog(path, options);
    auto parser = parse(path);
    ASSERT_EQ(parser->sessions().size(), 3u);
    ASSERT_EQ(truth.size(), 3u);

    // The parser's getRecords counts sessions from 1, while sessions() and the truth are indexed
    // from 0, hence the s - 1.
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const synth::SessionTruth& t = truth[static_cast<std::size_t>(s - 1)];
        std::map<std::uint8_t, std::size_t> counts;
        for (const TLMRecord& r : parser->getRecords(s)) ++counts[r.sensorID()];
        // The maps are compared whole, so a kind that is missing or was never written fails just
        // as a wrong count does.
        EXPECT_EQ(counts, t.recordCounts);
        EXPECT_EQ(parser->sessions()[static_cast<std::size_t>(s - 1)].startTimestamp(), t.startTimestamp);
        EXPECT_EQ(parser->sessions()[static_cast<std::size_t>(s - 1)].modelName(), "Cub");
    }
    // Rates: ESC and variometer at 10 Hz, each GPS record at 5 Hz, RX telemetry at 1 Hz.
    EXPECT_EQ(truth[0].recordCounts.at(0x20), 3000u);
    EXPECT_EQ(truth[0].recordCounts.at(0x40), 3000u);
    EXPECT_EQ(truth[0].recordCounts.at(0x16), 1500u);
    EXPECT_EQ(truth[0].recordCounts.at(0x17), 1500u);
    EXPECT_EQ(truth[0].recordCounts.at(0x7F), 300u);

    // The flight climbs to its cruise height and comes back down.
    const auto vario = decodeAll<VariometerData>(*parser, 1);
    // Variometer altitudes are tenths of a metre above the field, not above sea level, which is
    // why the first and last must lie within a metre of zero.
    double top = 0;
    for (const auto& v : vario) top = std::max(top, v.altitude / 10.0);
    EXPECT_NEAR(top, truth[0].maxHeightAboveField, 1.5);
    EXPECT_GT(top, 50.0);
    EXPECT_LT(std::fabs(vario.front().altitude / 10.0), 1.0);
    EXPECT_LT(std::fabs(vario.back().altitude / 10.0), 1.0);

    // Its ESC draws current under power; the ground session's never does.
    const auto esc = decodeAll<ESCData>(*parser, 1);
    EXPECT_GT(std::max_element(esc.begin(), esc.end(), [](auto& a, auto& b) { return a.current < b.current; })->current,
              2000);
    for (const ESCData& e : decodeAll<ESCData>(*parser, 2)) {
        EXPECT_EQ(e.current, 0);
        EXPECT_EQ(e.throttle, 0);
    }
    // The third session's ESC reports no current at all.
    const auto silent = decodeAll<ESCData>(*parser, 3);
    // An empty vector would let the loop below pass with nothing checked.
    ASSERT_FALSE(silent.empty());
    for (const ESCData& e : silent) EXPECT_EQ(e.current, 0xFFFF);

    // GPS: fixes near the field, and the full altitude follows the field
    // elevation plus the height flown. Each status record follows the
    // location of the same solution and carries its thousands of metres.
    std::optional<TLMRecord> location;
    double highest = 0;
    std::size_t fixes = 0;
    for (const TLMRecord& r : parser->getRecords(1)) {
        // Keeps the latest location until a status record completes it; a status before the first
        // location has no partner and is skipped.
        if (r.sensorType() == SensorType::gpsLocation) location = r;
        if (r.sensorType() != SensorType::gpsStatus || !location) continue;
        std::optional<GPSLocationData> full = parser->parseGPSLocationData(*location, &r);
        ASSERT_TRUE(full);
        if (!full->hasValidFix()) continue;
        ++fixes;
        EXPECT_LT(metresBetween(full->latitude, full->longitude, truth[0].homeLatitude, truth[0].homeLongitude), 2000.0);
        EXPECT_LT(full->altitude(), 960.0 + truth[0].maxHeightAboveField + 5.0);
        EXPECT_GT(full->altitude(), 955.0);
        highest = std::max(highest, full->altitude());
    }
    // Five minutes at 5 Hz make 1500 solutions, so at most 99 of them may lack a valid fix.
    EXPECT_GT(fixes, 1400u);
    EXPECT_NEAR(highest, 960.0 + truth[0].maxHeightAboveField, 5.0);
    EXPECT_GT(highest, 1000.0);  // the thousands came from the status records

    // The model stays on the ground in this session, so its valid fixes may lie only a short way
    // from home.
    for (const GPSLocationData& l : decodeAll<GPSLocationData>(*parser, 2)) {
        if (l.hasValidFix()) {
            EXPECT_LT(metresBetween(l.latitude, l.longitude, truth[1].homeLatitude, truth[1].homeLongitude), 25.0);
        }
    }
}

TEST(SyntheticFlight, TargetSizeAddsFlights) {
    test::TempDir dir;
    synth::SyntheticFlightOptions options;
    options.seed = 9;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 2.0, false, "Big"}};
    options.targetBytes = 2'000'000;
    const std::string path = dir.file("big.tlm");
    const auto truth = synth::writeFlightLog(path, options);
    const auto size = fs::file_size(path);
    // The size must land between 1,975,000 and 2,050,000 bytes. The margin is added to the size,
    // not taken from the unsigned target.
    EXPECT_GE(size + 25'000, options.targetBytes);
    EXPECT_LE(size, options.targetBytes + 50'000);
    // Only one flight was asked for; the others were added to reach the target.
    EXPECT_GT(truth.size(), 10u);
    EXPECT_EQ(parse(path)->sessions().size(), truth.size());
}

TEST(SyntheticFlight, BundledExampleIsTheDocumentedLog) {
    const fs::path example = fs::path(VELTRANA_SOURCE_DIR) / "examples" / "example_20250601.tlm";
    ASSERT_TRUE(fs::exists(example));
    EXPECT_LT(fs::file_size(example), 1'000'000u);
    auto parser = parse(example.string());
    ASSERT_EQ(parser->sessions().size(), 2u);
    EXPECT_EQ(parser->fileDate(), "20250601");

    // The file is what the generator writes for the documented options: the
    // record layout (times and kinds) is compared exactly, since it depends on
    // integer arithmetic only.
    const synth::SyntheticFlightLog log = synth::generateFlightLog(synth::exampleLogOptions());
    // A change to the generator or to exampleLogOptions() that moves a record's time or kind fails
    // below until the bundled file is written again.
    ASSERT_EQ(log.sessions.size(), 2u);
    EXPECT_EQ(log.truth[0].profile, synth::SessionProfile::flight);
    EXPECT_EQ(log.truth[1].profile, synth::SessionProfile::ground);
    for (int s = 1; s <= 2; ++s) {
        const auto& written = log.sessions[static_cast<std::size_t>(s - 1)].records;
        const TLMRecords read = parser->getRecords(s);
        // The loop indexes both lists by the same i, so their lengths must agree first.
        ASSERT_EQ(read.size(), written.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            // Stops at the first difference, since one shifted record would otherwise report a
            // failure for each one after it.
            ASSERT_EQ(read[i].timestamp(), written[i].timestamp) << i;
            ASSERT_EQ(read[i].sensorID(), written[i].sensorID) << i;
        }
    }
}
