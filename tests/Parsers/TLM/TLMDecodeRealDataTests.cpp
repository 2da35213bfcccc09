// Every record of every real log decodes without a fault (this also runs
// under the sanitizer build), and what comes out is consistent with the
// record it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "Core/Payloads/PayloadFields.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Renderers/SessionStatistics.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

TEST(TLMDecodeRealData, EveryRecordOfEveryRealLogDecodes) {
    VELTRANA_REQUIRE_SHARED(shared);
    std::size_t files = 0;
    std::size_t decoded = 0;
    std::size_t validFixes = 0;
    for (const auto& entry : fs::directory_iterator(shared / "realdata" / "tlm")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".TLM" && ext != ".tlm") continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        TLMParser parser(logger);
        ASSERT_NO_THROW(parser.parseFile(entry.path().string()));
        if (parser.sessions().empty()) continue;
        ++files;

        std::optional<TLMRecord> lastStatus;
        for (const TLMRecord& record : parser.records()) {
            std::optional<SensorPayload> payload = parser.parseSensorData(record);
            const SensorType kind = record.sensorType();
            if (kind == SensorType::sessionStart || (kind == SensorType::radioInput && record.recordNumber() > 1)) {
                EXPECT_FALSE(payload);
                continue;
            }
            ASSERT_TRUE(payload) << "offset " << record.fileOffset();
            ++decoded;
            const SensorData& data = asSensorData(*payload);
            EXPECT_EQ(data.sensorType(), kind == SensorType::rxTelemetryAlt ? SensorType::rxTelemetry : kind);
            EXPECT_FALSE(data.description().empty());
            std::size_t fields = 0;
            forEachField(*payload, [&](const PayloadField&, const FieldValue&) { ++fields; });
            EXPECT_EQ(fields, payloadFields(*payload).size());

            if (kind == SensorType::gpsStatus) lastStatus = record;
            if (kind == SensorType::gpsLocation) {
                std::optional<GPSLocationData> full = parser.parseGPSLocationData(record, lastStatus ? &*lastStatus : nullptr);
                ASSERT_TRUE(full);
                const GPSLocationData& alone = std::get<GPSLocationData>(*payload);
                EXPECT_DOUBLE_EQ(full->altitude() - alone.altitude(), 1000.0 * full->altitudeHigh);
                if (full->hasValidFix()) ++validFixes;
            }
        }
    }
    EXPECT_GT(files, 0u);
    EXPECT_GT(decoded, 100000u);
    // Several of the logs carry a GPS with a fix.
    EXPECT_GT(validFixes, 1000u);
}

TEST(TLMDecodeRealData, GPSSampleFixesLieAroundOneField) {
    VELTRANA_REQUIRE_SHARED(shared);
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    TLMParser parser(logger);
    parser.parseFile((shared / "realdata" / "tlm" / "GPS-Sample.TLM").string());
    std::vector<double> lats;
    std::vector<double> lons;
    for (const TLMRecord& record : parser.records()) {
        if (record.sensorType() != SensorType::gpsLocation) continue;
        const GPSLocationData location = std::get<GPSLocationData>(*parser.parseSensorData(record));
        if (!location.hasValidFix()) continue;
        lats.push_back(location.latitude);
        lons.push_back(location.longitude);
    }
    ASSERT_GT(lats.size(), 1000u);
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double lat = median(lats);
    const double lon = median(lons);
    // One flight over one field: all but a handful of corrupted records lie
    // within a few kilometres of the middle of the track.
    std::size_t near = 0;
    for (std::size_t i = 0; i < lats.size(); ++i) {
        near += std::fabs(lats[i] - lat) < 0.05 && std::fabs(lons[i] - lon) < 0.05;
    }
    EXPECT_GE(near * 100, lats.size() * 99);
}

// Every shared log with accelerometer records: how many are accelerations,
// and what the largest acceleration of the log is. A log's readings at rest
// and in steady flight sum to about 1 g; POST_474_1's records are another
// device's (values held for hundreds of records, a least Z 15 g above the
// axis) and none of them is a reading.
TEST(TLMDecodeRealData, AccelerometerReadingsArePlausibleInEverySharedLog) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        std::size_t records;
        std::size_t readings;
        std::optional<double> maxG;  // to one place, as the report prints it
    };
    const Case cases[] = {
        {"POST_153.TLM", 1120, 1120, 1.6},  {"POST_339.TLM", 219, 219, 2.8},
        {"POST_383.TLM", 2528, 2528, 12.6}, {"POST_474_1.TLM", 2285, 0, std::nullopt},
        {"POST_474_2.TLM", 2376, 2367, 5.8}, {"POST_517_1.TLM", 7223, 7223, 9.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        TLMParser parser(logger);
        parser.parseFile((shared / "realdata" / "tlm" / c.file).string());
        std::size_t records = 0;
        std::vector<double> magnitudes;
        SessionStatistics statistics;
        for (const TLMRecord& record : parser.records()) {
            if (record.sensorType() != SensorType::accelerometer) continue;
            ++records;
            const std::optional<SensorPayload> payload = parser.parseSensorData(record);
            ASSERT_TRUE(payload);
            statistics.update(*payload);
            const auto& accel = std::get<AccelerometerData>(*payload);
            if (!accel.isReading()) continue;
            EXPECT_LE(accel.minGForceZ, accel.maxGForceZ);
            magnitudes.push_back(std::hypot(accel.gForceX, accel.gForceY, accel.gForceZ) / 100.0);
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(magnitudes.size(), c.readings);
        if (!magnitudes.empty()) {
            std::nth_element(magnitudes.begin(), magnitudes.begin() + magnitudes.size() / 2, magnitudes.end());
            EXPECT_NEAR(magnitudes[magnitudes.size() / 2], 1.0, 0.3);
        }
        const std::optional<double> maxG = statistics.maxGForce();
        ASSERT_EQ(maxG.has_value(), c.maxG.has_value());
        if (maxG) {
            EXPECT_NEAR(*maxG, *c.maxG, 0.05);
        }
    }
}
