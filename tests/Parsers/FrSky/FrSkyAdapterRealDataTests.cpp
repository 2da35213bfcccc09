/*
 * Runs real FrSky CSV logs through the parser and the adapter, then compares the payload
 * descriptions with the numbers the parser read from each row. The first test walks every CSV file
 * in the shared folder and ties each adapter record back to its source row through the record's
 * file offset. The second pins the opening position of two known logs to fixed coordinates. Both
 * need the shared data and skip when no usable log is found, so a passing run on a machine without
 * the data cannot be mistaken for a check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Support/Format.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

// The number a description shows right after `key`, or nothing.
std::optional<double> frskyDescribedNumber(const std::string& description, const std::string& key) {
    // Only the first occurrence of the key counts, so a key has to be specific enough not to match
    // an earlier label in the description.
    std::size_t at = description.find(key);
    if (at == std::string::npos) return std::nullopt;
    double value = 0;
    // The scan skips leading blanks and stops at the first character that cannot belong to a
    // number, so a unit after the value does no harm.
    if (std::sscanf(description.c_str() + at + key.size(), "%lf", &value) != 1) return std::nullopt;
    return value;
}

// Gives the first record of the kind in the list's order, or null when the row made none; callers
// assert on the result before parsing it.
RecordView frskyRecordOfKind(const std::vector<RecordView>& records, SensorType kind) {
    for (RecordView r : records) {
        if (r->sensorType() == kind) return r;
    }
    return nullptr;
}

// Every real log the reader reads comes through the adapter with payloads
// that tell what the file says: the battery and receiver voltages to the
// hundredth of a volt (truncated), the position of the GPS column exactly.
TEST(FrSkyAdapterRealData, PayloadDescriptionsShowTheFilesValues) {
    VELTRANA_REQUIRE_SHARED(shared);
    // Pins the time zone so that the dates compared below do not depend on the machine running the
    // test.
    test::ScopedTimeZone zone("UTC");
    fs::path root = shared / "realdata" / "frsky";
    if (!fs::is_directory(root)) GTEST_SKIP() << "no FrSky logs in the shared data";

    const std::vector<fs::path> files = test::csvFilesUnder(root);

    FrSkyMappingConfig mapping = test::bundledMapping();
    mapping.validate();
    ParserMetadataHelper metadata(test::bundledMetadataManager());
    std::size_t logsRead = 0, batteryChecks = 0, receiverChecks = 0, positionChecks = 0;
    for (const fs::path& file : files) {
        // A failed ASSERT below ends the whole test, not just this log, so the trace is what names
        // the file at fault.
        SCOPED_TRACE(file.string());
        const std::optional<std::vector<FrSkySession>> read = test::quietFrSkySessions(file.string(), mapping);
        if (!read) continue;  // refused by the reader: nothing reaches the adapter
        const std::vector<FrSkySession>& sessions = *read;
        ++logsRead;

        // The capture spans only the construction, whose printed text is then searched for two
        // metadata complaints.
        test::StdoutCapture capture;
        auto adapter = std::make_shared<FrSkyAdapter>(sessions, metadata);
        std::string out = capture.finish();
        EXPECT_EQ(out.find("mismatch for RX_TELEM.A"), std::string::npos);
        EXPECT_EQ(out.find("No metadata found"), std::string::npos);

        // The loop below pairs parser sessions and adapter sessions by position, so the counts
        // must agree first.
        ASSERT_EQ(adapter->sessions().size(), sessions.size());
        // The radio names its exports after the day the log starts.
        std::smatch day;
        // The match results point into this string, so it has to be a variable that outlives them.
        // A name such as Flik-Wing-2025-04-12-134607.csv must give the file date 20250412; a name
        // without a day is not checked.
        std::string name = file.filename().string();
        if (std::regex_search(name, day, std::regex("(\\d{4})-(\\d{2})-(\\d{2})"))) {
            EXPECT_EQ(adapter->fileDate(), std::optional<std::string>(day[1].str() + day[2].str() + day[3].str()));
        }
        for (std::size_t s = 0; s < sessions.size(); ++s) {
            const FrSkySession& session = sessions[s];
            // Sessions are asked for by number from 1, while the vector counts from 0.
            SessionRecords records = adapter->getSessionRecords(static_cast<int>(s + 1));
            // One row can expand into several records, so they are grouped by source row. The file
            // offset serves as the row's index, and both bounds are asserted before it is used as
            // one.
            std::vector<std::vector<RecordView>> byRow(session.records.size());
            std::uint32_t previous = 0;
            for (RecordView record : records) {
                ASSERT_GE(record->fileOffset(), 0);
                ASSERT_LT(static_cast<std::size_t>(record->fileOffset()), byRow.size());
                // Times may repeat, since one row can give several records, but must not run
                // backwards within a session.
                ASSERT_GE(record->timestamp(), previous);
                previous = record->timestamp();
                byRow[static_cast<std::size_t>(record->fileOffset())].push_back(record);
            }
            for (std::size_t k = 0; k < session.records.size(); ++k) {
                const FrSkyRecord& row = session.records[k];
                const auto& made = byRow[k];
                // Absent, non-finite, negative or larger readings are passed over without a check.
                if (row.batteryVoltage && std::isfinite(*row.batteryVoltage) && *row.batteryVoltage >= 0 &&
                    *row.batteryVoltage < 655) {
                    RecordView esc = frskyRecordOfKind(made, SensorType::esc);
                    ASSERT_TRUE(esc) << "row " << k;
                    std::string text = asSensorData(*adapter->parseSensorData(esc)).description();
                    std::optional<double> volts = frskyDescribedNumber(text, "Voltage: ");
                    ASSERT_TRUE(volts) << text;
                    // Accepts truncation and rejects rounding up: for a reading of 11.879 the text
                    // may say 11.87, but 11.88 exceeds the first limit. The second limit is
                    // slightly wider than a hundredth, so a reading of 11.87 stored a hair low and
                    // shown as 11.86 still passes.
                    EXPECT_LE(*volts, *row.batteryVoltage + 1e-9) << text;
                    EXPECT_GT(*volts, *row.batteryVoltage - 0.0101) << text;
                    ++batteryChecks;
                }
                if (row.rxVoltage && std::isfinite(*row.rxVoltage) && *row.rxVoltage >= 0 && *row.rxVoltage < 655) {
                    RecordView rx = frskyRecordOfKind(made, SensorType::rxTelemetry);
                    ASSERT_TRUE(rx) << "row " << k;
                    std::string text = asSensorData(*adapter->parseSensorData(rx)).description();
                    std::optional<double> volts = frskyDescribedNumber(text, "RX Voltage=");
                    ASSERT_TRUE(volts) << text;
                    EXPECT_LE(*volts, *row.rxVoltage + 1e-9) << text;
                    EXPECT_GT(*volts, *row.rxVoltage - 0.0101) << text;
                    ++receiverChecks;
                }
                if (row.latitude && row.longitude && std::isfinite(*row.latitude) && std::isfinite(*row.longitude)) {
                    RecordView location = frskyRecordOfKind(made, SensorType::gpsLocation);
                    ASSERT_TRUE(location) << "row " << k;
                    const GPSLocationData gps = std::get<GPSLocationData>(*adapter->parseSensorData(location));
                    // Exact equality is intended: the coordinates must reach the payload without
                    // any rounding or scaling. Only the description is cut to seven decimals, so
                    // that check formats the row's values the same way.
                    EXPECT_EQ(gps.latitude, *row.latitude);
                    EXPECT_EQ(gps.longitude, *row.longitude);
                    std::string text = gps.description();
                    EXPECT_NE(text.find(cformat("Lat: %.7f°, Lon: %.7f°", *row.latitude, *row.longitude)),
                              std::string::npos)
                        << text;
                    ++positionChecks;
                }
            }
        }
        std::printf("[ real log ] %s: %zu session(s), %zu records in the first\n", file.filename().c_str(),
                    adapter->sessions().size(), adapter->getSessionRecords(1).size());
    }
    if (logsRead == 0) GTEST_SKIP() << "no FrSky log in the shared data was readable";
    // Either kind of voltage is enough, because a log need not carry both. Positions are counted
    // for the printout but not required.
    EXPECT_GT(batteryChecks + receiverChecks, 0u);
    std::printf("[ real log ] checked %zu battery voltages, %zu receiver voltages, %zu positions\n", batteryChecks,
                receiverChecks, positionChecks);
}

// The known GPS logs' first positions reach the payloads as the column states them.
TEST(FrSkyAdapterRealData, KnownFirstPositionsComeThrough) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::ScopedTimeZone zone("UTC");
    struct Case {
        const char* file;
        double latitude;
        double longitude;
    };
    // Coordinates have six decimals here and seven in the description, so 31.166881 is looked for
    // as 31.1668810.
    const std::vector<Case> cases = {
        {"CRSF-2021-08-29.csv", 31.166881, 121.356245},
        {"Flik-Wing-2025-04-12-134607.csv", 54.357206, -1.264146},
    };
    std::size_t checked = 0;
    for (const Case& c : cases) {
        fs::path path = shared / "realdata" / "frsky" / c.file;
        // A missing log is passed over, and the test skips only if both are missing.
        if (!fs::exists(path)) continue;
        auto logger = std::make_shared<test::FrSkyRecordingLogger>();
        logger->suppressStdout = true;
        FrSkyParser parser(logger, test::bundledMapping());
        std::vector<FrSkySession> sessions = parser.parse(path.string());
        test::StdoutCapture capture;
        auto adapter = std::make_shared<FrSkyAdapter>(std::move(sessions),
                                                      ParserMetadataHelper(test::bundledMetadataManager()));
        capture.finish();
        SessionRecords records = adapter->getSessionRecords(1);
        ASSERT_FALSE(records.empty()) << c.file;
        // The position must be the session's very first record, so this also fixes the order in
        // which the opening row is expanded.
        ASSERT_EQ(records[0]->sensorType(), SensorType::gpsLocation) << c.file;
        std::string text = asSensorData(*adapter->parseSensorData(*records[0])).description();
        EXPECT_NE(text.find(cformat("Lat: %.7f°, Lon: %.7f°", c.latitude, c.longitude)), std::string::npos) << text;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "the GPS logs are absent";
}

}  // namespace
}  // namespace veltrana
