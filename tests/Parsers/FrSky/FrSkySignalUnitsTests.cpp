// A FrSky log's signals in the unit and direction their columns' titles
// name: a long-range link's antennas as levels in dBm (older firmware writes
// their magnitudes), a FrSky receiver's RSSI in dB, a quality in percent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyLinkScales.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "Renderers/SessionStatistics.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using frsky::LinkScale;

TEST(FrSkySignalUnits, AColumnsTitleNamesItsScale) {
    struct Case {
        const char* title;
        LinkScale scale;
    };
    const Case cases[] = {
        {"1RSS(dB)", LinkScale::dBmLevel}, {"2RSS(dB)", LinkScale::dBmLevel}, {"TRSS(dB)", LinkScale::dBmLevel},
        {"1rss(db)", LinkScale::dBmLevel}, {"Sig(dBm)", LinkScale::dBmLevel}, {"RSSI(dB)", LinkScale::dB},
        {"RSSI", LinkScale::dB},           {"RQly(%)", LinkScale::percent},  {"VFR(%)", LinkScale::percent},
        {"Signal", LinkScale::bySign},     {"RSSI(V)", LinkScale::bySign},
    };
    for (const Case& c : cases) EXPECT_EQ(frsky::linkScaleOfTitle(c.title), c.scale) << c.title;
    EXPECT_EQ(frsky::unitOfScale(LinkScale::dBmLevel), SignalUnit::dBm);
    EXPECT_EQ(frsky::unitOfScale(LinkScale::dB), SignalUnit::dB);
    EXPECT_EQ(frsky::unitOfScale(LinkScale::percent), SignalUnit::percent);
    EXPECT_FALSE(frsky::unitOfScale(LinkScale::bySign));
}

// A log of twelve rows a second apart: its first signal column titled
// `title` holding `values` in turn, and a receiver voltage.
std::string signalLog(const std::string& title, const std::vector<int>& values) {
    std::string csv = "Date,Time," + title + ",RxBt(V)\n";
    for (int row = 0; row < 12; ++row) {
        csv += "2025-03-20,14:48:" + std::to_string(10 + row) + ".150," +
               std::to_string(values[static_cast<std::size_t>(row) % values.size()]) + ",5.6\n";
    }
    return csv;
}

std::unique_ptr<FrSkyAdapter> readSignalLog(const std::string& path) {
    const std::optional<std::vector<FrSkySession>> sessions = test::quietFrSkySessions(path, test::bundledMapping());
    if (!sessions) return nullptr;
    test::StdoutCapture quiet;
    auto adapter = std::make_unique<FrSkyAdapter>(std::vector<FrSkySession>(*sessions),
                                                  ParserMetadataHelper(test::bundledMetadataManager()));
    quiet.finish();
    return adapter;
}

// Column titles × values → the readings the status records keep, their
// unit and the session's weakest reading, as the summaries give it.
TEST(FrSkySignalUnits, SignalsReadInTheirColumnsUnitAndDirection) {
    struct Case {
        const char* title;
        std::vector<int> values;
        std::vector<int> readings;  // the values kept, in row order; 0 is none
        std::optional<SignalUnit> unit;
        std::optional<std::int64_t> weakest;
    };
    const Case cases[] = {
        // Older firmware: magnitudes of the level, link quality falling as
        // they rise (CRSF-2021-08-29: 29...111).
        {"1RSS(dB)", {59, 111, 29}, {-59, -111, -29}, SignalUnit::dBm, -111},
        // Newer firmware writes the level itself (Flik-Wing: -126...-5).
        {"1RSS(dB)", {-42, -126, -5}, {-42, -126, -5}, SignalUnit::dBm, -126},
        // A level of -128 dBm stays a reading: 0x80 is the byte's marker.
        {"1RSS(dB)", {-128, -60}, {-127, -60}, SignalUnit::dBm, -127},
        // A FrSky receiver's RSSI: higher is stronger (Bonanza: 47...96).
        {"RSSI(dB)", {96, 47, 80}, {96, 47, 80}, SignalUnit::dB, 47},
        {"RSSI", {60, 40}, {60, 40}, SignalUnit::dB, 40},
        // A 0 is no signal, in any unit.
        {"RSSI(dB)", {0, 70}, {0, 70}, SignalUnit::dB, 70},
        {"1RSS(dB)", {0}, {0}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " from " + std::to_string(c.values.front()));
        test::TempDir dir;
        const std::string path = dir.file("Signal-2025-03-20-144810.csv");
        test::writeText(path, signalLog(c.title, c.values));
        const auto log = readSignalLog(path);
        ASSERT_TRUE(log);
        SessionStatistics stats;
        std::size_t row = 0;
        for (RecordView record : log->getSessionRecords(1)) {
            const std::optional<SensorPayload> payload = log->parseSensorData(record);
            ASSERT_TRUE(payload);
            stats.update(*payload);
            const auto* status = std::get_if<StandardTelemetryData>(&*payload);
            if (!status) continue;
            const int expected = c.readings[row++ % c.readings.size()];
            EXPECT_EQ(status->signalA(), expected ? std::optional<std::int8_t>(expected) : std::nullopt);
            EXPECT_EQ(status->signalAUnit(), expected ? c.unit : std::nullopt);
            EXPECT_FALSE(status->signalB());
        }
        EXPECT_EQ(row, 12u);
        EXPECT_EQ(stats.minSignalA(), c.weakest);
        EXPECT_EQ(stats.minSignalAUnit(), c.unit);
    }
}

// The downlink's level is a level in dBm too: its magnitude, as older
// firmware writes it, is the level's.
TEST(FrSkySignalUnits, TheDownlinksMagnitudeIsItsLevel) {
    test::TempDir dir;
    const std::string path = dir.file("Downlink-2021-08-29-154259.csv");
    std::string csv = "Date,Time,1RSS(dB),2RSS(dB),TRSS(dB)\n";
    for (int row = 0; row < 12; ++row) {
        csv += "2021-08-29,15:43:" + std::to_string(10 + row) + ".200,59,-61,60\n";
    }
    test::writeText(path, csv);
    const auto log = readSignalLog(path);
    ASSERT_TRUE(log);
    std::size_t statuses = 0;
    for (RecordView record : log->getSessionRecords(1)) {
        const std::optional<SensorPayload> payload = log->parseSensorData(record);
        const auto* status = payload ? std::get_if<StandardTelemetryData>(&*payload) : nullptr;
        if (!status) continue;
        ++statuses;
        EXPECT_EQ(status->downlinkRSSI, std::optional<std::int8_t>(-60));
        EXPECT_EQ(status->signalB(), std::optional<std::int8_t>(-61));
        EXPECT_EQ(status->signalBUnit(), SignalUnit::dBm);
        const std::string description = status->description();
        EXPECT_NE(description.find("dBm_A: -59, RSSI: -61"), std::string::npos) << description;
        EXPECT_NE(description.find("Telemetry RSSI: -60dBm"), std::string::npos) << description;
    }
    EXPECT_EQ(statuses, 12u);
}

}  // namespace
}  // namespace veltrana
