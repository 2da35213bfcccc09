// What a FrSky log's records carry: each link column in a field of its own
// meaning, nothing the log has no column for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

std::unique_ptr<FrSkyAdapter> readLinkColumnsLog(const std::string& path) {
    auto logger = std::make_shared<test::FrSkyRecordingLogger>();
    logger->suppressStdout = true;
    FrSkyParser parser(logger, test::bundledMapping());
    std::vector<FrSkySession> sessions = parser.parse(path);
    test::StdoutCapture quiet;
    auto adapter = std::make_unique<FrSkyAdapter>(std::move(sessions),
                                                  ParserMetadataHelper(test::bundledMetadataManager()));
    quiet.finish();
    return adapter;
}

// What the records of one log hold, gathered over all its sessions.
struct Seen {
    std::size_t locations = 0, finiteHDOP = 0, finiteCourse = 0;
    std::size_t varios = 0, baroAltitudes = 0;
    std::size_t links = 0, linkCounts = 0;
    std::size_t statuses = 0, negativeSignalA = 0, linkQualities = 0, txPowers = 0, rfModes = 0;
    std::size_t batteries = 0;
};

Seen seenIn(const FrSkyAdapter& log) {
    Seen seen;
    for (const TelemetrySessionProtocol* session : log.sessions()) {
        const SessionRecords records = log.getSessionRecords(session->sessionNumber());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::optional<SensorPayload> payload = log.parseSensorData(records[i]);
            if (!payload) continue;
            if (const auto* location = std::get_if<GPSLocationData>(&*payload)) {
                ++seen.locations;
                seen.finiteHDOP += std::isfinite(location->HDOP);
                seen.finiteCourse += std::isfinite(location->course);
            } else if (const auto* vario = std::get_if<VariometerData>(&*payload)) {
                ++seen.varios;
                seen.baroAltitudes += isMeasured(vario->altitude);
            } else if (const auto* link = std::get_if<RXTelemetryData>(&*payload)) {
                ++seen.links;
                seen.linkCounts += link->linkCountsRead || isMeasured(link->rx1_frameloss) ||
                                   link->rx2_frameloss.has_value() || isMeasured(link->holds);
            } else if (const auto* status = std::get_if<StandardTelemetryData>(&*payload)) {
                ++seen.statuses;
                seen.negativeSignalA += status->signalA() && *status->signalA() < 0;
                seen.linkQualities += status->linkQuality.has_value();
                seen.txPowers += status->rfPower.has_value();
                seen.rfModes += status->rfMode.has_value();
            } else if (std::holds_alternative<SmartBatteryData>(*payload)) {
                ++seen.batteries;
            }
        }
    }
    return seen;
}

// Every shared FrSky log: no HDOP anywhere (no radio logs one), no link
// record with a count (FrSky links count no lost frames or holds), no
// barometric altitude where the plain altitude column is the GPS's, and
// the long-range links' signals in dBm with their sign, beside their link
// quality, RF mode and TX power.
TEST(FrSkyLinkColumns, SharedLogsCarryNothingTheirColumnsDoNotHold) {
    VELTRANA_REQUIRE_SHARED(shared);
    struct Case {
        const char* file;
        bool longRange;       // 1RSS, RQly, RFMD, TPWR columns
        bool gpsAltitudeOnly;  // a position and Alt(m), no GPS altitude column
    };
    const Case cases[] = {
        {"Flik-Wing-2025-04-12-134607.csv", true, true},
        {"Flik-Wing-2025-04-18-084257.csv", true, true},
        {"Fox-2025-04-27-141948.csv", true, false},
        {"CRSF-2021-08-29.csv", true, true},
        {"synthetic-stress/maxbl4_opentx2dashware_sample.csv", true, true},
        {"Bonanza-2025-03-20-144826.csv", false, false},
        {"Seawind-2024-11-12-144301.csv", false, false},
        {"Allusive-2025-05-17-072630.csv", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto log = readLinkColumnsLog((shared / "realdata" / "frsky" / c.file).string());
        const Seen seen = seenIn(*log);
        EXPECT_EQ(seen.finiteHDOP, 0u);
        EXPECT_EQ(seen.finiteCourse, seen.locations);  // every one of these logs has a heading column
        EXPECT_EQ(seen.linkCounts, 0u);
        EXPECT_EQ(seen.batteries, 0u);  // no cell columns
        if (c.gpsAltitudeOnly) {
            EXPECT_EQ(seen.baroAltitudes, 0u);
        }
        if (!c.longRange) continue;
        EXPECT_GT(seen.statuses, 100u);
        EXPECT_EQ(seen.linkQualities, seen.statuses);
        EXPECT_EQ(seen.txPowers, seen.statuses);
        EXPECT_EQ(seen.rfModes, seen.statuses);
    }
    // 1RSS runs -127...-4 dBm in these logs.
    for (const char* file : {"Flik-Wing-2025-04-12-134607.csv", "Fox-2025-04-27-141948.csv"}) {
        const Seen seen = seenIn(*readLinkColumnsLog((shared / "realdata" / "frsky" / file).string()));
        EXPECT_EQ(seen.negativeSignalA, seen.statuses) << file;
    }
}

// A radio without a heading column, and with cell columns 3-6 at 0.00 on
// every row (the radio's way of saying there is no such cell): no course,
// no HDOP, two cells.
TEST(FrSkyLinkColumns, AbsentHeadingAndEmptyCellColumnsInventNothing) {
    test::TempDir dir;
    std::string csv = "Date,Time,GPS,Alt(m),Cell1(V),Cell2(V),Cell3(V),Cell4(V),Cell5(V),Cell6(V)\n";
    for (int second = 0; second < 12; ++second) {
        csv += "2025-04-12,13:46:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
               ".000,54.357206 -1.264146,12.5,4.10,4.05,0.00,0.00,0.00,0.00\n";
    }
    const std::string path = dir.file("Radio-2025-04-12-134600.csv");
    test::writeText(path, csv);
    const auto log = readLinkColumnsLog(path);
    const SessionRecords records = log->getSessionRecords(1);
    std::size_t locations = 0, batteries = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::optional<SensorPayload> payload = log->parseSensorData(records[i]);
        ASSERT_TRUE(payload);
        EXPECT_FALSE(std::holds_alternative<VariometerData>(*payload)) << "Alt(m) is the GPS altitude alone";
        if (const auto* location = std::get_if<GPSLocationData>(&*payload)) {
            ++locations;
            EXPECT_TRUE(std::isnan(location->course));
            EXPECT_TRUE(std::isnan(location->HDOP));
            EXPECT_DOUBLE_EQ(location->altitudeLow, 12.5);
            EXPECT_NE(asSensorData(*payload).description().find("Course: n/a, HDOP: n/a"), std::string::npos)
                << asSensorData(*payload).description();
        } else if (const auto* battery = std::get_if<SmartBatteryData>(&*payload)) {
            ++batteries;
            EXPECT_EQ(battery->cellCount, 2);
            EXPECT_EQ(battery->voltage, 409 + 405);  // each cell truncated to hundredths (4.10 V is 409.99...)
        }
    }
    EXPECT_EQ(locations, 12u);
    EXPECT_EQ(batteries, 12u);
}

}  // namespace
}  // namespace veltrana
