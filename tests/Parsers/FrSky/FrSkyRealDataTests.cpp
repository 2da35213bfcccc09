/*
 * Runs the FrSky parser over a folder of real radio logs, in two tests with different aims. The
 * first walks the whole folder, holds every CSV to general rules on sessions and record order, and
 * holds the logs it knows by name to a session count and model or to an error. The second takes
 * two logs and checks that their first record has the fields which differently titled columns must
 * fill. Both look for the logs under the shared data folder and fix the time zone to UTC, and both
 * tolerate logs that are not there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

// Every CSV among the real logs either reads into sessions or is refused with
// one of the reader's own errors, never anything else.
TEST(FrSkyRealData, EveryLogReadsOrIsRefusedWithAReaderError) {
    VELTRANA_REQUIRE_SHARED(shared);
    // Log times are read as wall-clock time of the machine's zone, so a fixed zone without summer
    // time keeps the order checks below the same on every machine.
    test::ScopedTimeZone zone("UTC");
    fs::path root = shared / "realdata" / "frsky";
    if (!fs::is_directory(root)) GTEST_SKIP() << "no FrSky logs in the shared data";

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string ext = entry.path().extension().string();
        // The cast to unsigned char matters because std::tolower is undefined for negative values,
        // which a non-ASCII byte can be where char is signed.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && ext == ".csv") files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting makes the printed lines and the first
    // failure repeatable.
    std::sort(files.begin(), files.end());
    // With no files the loop below would pass without checking anything.
    ASSERT_FALSE(files.empty());

    // What we know of the logs (see the folder's README); any other file only
    // has to obey the general rule.
    struct Known {
        int sessions;          // 0: refused
        // Compared only when a log is refused; entries that read leave it at its default.
        FrSkyError::Case error;
        std::string model;
    };
    // Keyed by bare file name, so a log matches in whichever subfolder it lies. The lookup goes
    // from file to entry, so an entry whose log is missing goes unnoticed.
    const std::map<std::string, Known> known = {
        {"Allusive-2025-05-17-072630.csv", {1, {}, "Allusive"}},               // cut off mid-row
        {"Bonanza-2025-03-20-144826.csv", {1, {}, "Bonanza"}},
        {"Bonanza-2025-03-20-145541.csv", {0, FrSkyError::Case::noValidRecords, ""}},  // 5 rows
        {"CRSF-2021-08-29.csv", {1, {}, "CRSF 2021 08 29"}},                  // pauses all under 300 s
        {"Empty-2025-05-17-072539.csv", {0, FrSkyError::Case::invalidCSVFormat, ""}},
        {"Flik-Wing-2025-04-12-134607.csv", {1, {}, "Flik Wing"}},
        {"Flik-Wing-2025-04-18-084257.csv", {1, {}, "Flik Wing"}},
        {"Fox-2025-04-27-141948.csv", {1, {}, "Fox"}},
        {"No-Data-2025-05-16-063810.csv", {0, FrSkyError::Case::invalidCSVFormat, ""}},
        {"NoRange-2025-05-20-002906.csv", {0, FrSkyError::Case::noValidRecords, ""}},
        {"Seawind-2024-11-12-144301.csv", {1, {}, "Seawind"}},
        {"castle-sample-1.csv", {0, FrSkyError::Case::missingRequiredColumn, ""}},
        {"maxbl4_opentx2dashware_sample.csv", {4, {}, "maxbl4_opentx2dashware_sample"}},
    };

    FrSkyMappingConfig mapping = test::bundledMapping();
    mapping.validate();
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        // A new logger and parser for each file keep one log's state out of the next one's result.
        auto logger = std::make_shared<test::FrSkyRecordingLogger>();
        logger->suppressStdout = true;
        FrSkyParser parser(logger, mapping);
        std::string name = file.filename().string();
        auto expectation = known.find(name);
        try {
            const std::vector<FrSkySession>& sessions = parser.parse(file.string());
            // Success must mean at least one session. This also guards sessions[0] below and makes
            // a log listed with 0 sessions fail the count check if it reads.
            ASSERT_FALSE(sessions.empty());
            for (std::size_t i = 0; i < sessions.size(); ++i) {
                const FrSkySession& s = sessions[i];
                EXPECT_EQ(s.sessionNumber, static_cast<int>(i + 1));
                // Ten records is the least a session may have, and the check makes front() valid
                // on the next line.
                ASSERT_GE(s.records.size(), 10u);
                EXPECT_EQ(s.baseTimestamp, s.records.front().absoluteTimestamp);
                for (std::size_t k = 1; k < s.records.size(); ++k) {
                    // Equal neighbouring times are allowed; only a step backwards fails.
                    ASSERT_LE(s.records[k - 1].absoluteTimestamp, s.records[k].absoluteTimestamp);
                }
            }
            if (expectation != known.end()) {
                EXPECT_EQ(static_cast<int>(sessions.size()), expectation->second.sessions);
                EXPECT_EQ(sessions[0].modelName, expectation->second.model);
            }
            std::printf("[ real log ] %s: %zu session(s)\n", name.c_str(), sessions.size());
        } catch (const FrSkyError& e) {
            // Only the reader's own error type is caught, so another exception leaves the test
            // body and GoogleTest reports it as a failure.
            if (expectation != known.end()) {
                EXPECT_EQ(expectation->second.sessions, 0) << e.what();
                EXPECT_EQ(e.errorCase(), expectation->second.error) << e.what();
            }
            std::string text = e.what();
            // Without a line break find gives npos, and substr then keeps the whole text.
            std::string firstLine = text.substr(0, text.find('\n'));
            std::printf("[ real log ] %s: refused: %s\n", name.c_str(), firstLine.c_str());
        }
    }
}

// The logs that carry a position, heading and charge are read with them.
TEST(FrSkyRealData, RadiosColumnVariantsAreRecognised) {
    VELTRANA_REQUIRE_SHARED(shared);
    test::ScopedTimeZone zone("UTC");
    struct Case {
        const char* file;
        double latitude;
        double longitude;
    };
    const std::vector<Case> cases = {
        {"CRSF-2021-08-29.csv", 31.166881, 121.356245},             // Hdg(@), Bat_(%)
        {"Flik-Wing-2025-04-12-134607.csv", 54.357206, -1.264146},  // Hdg(°), Bat%(%), quoted FM
    };
    for (const Case& c : cases) {
        fs::path path = shared / "realdata" / "frsky" / c.file;
        // A missing log is passed over silently, so the other one is still checked.
        if (!fs::exists(path)) continue;
        auto logger = std::make_shared<test::FrSkyRecordingLogger>();
        logger->suppressStdout = true;
        FrSkyParser parser(logger, test::bundledMapping());
        // at() turns a missing session or record into an exception, which fails the test instead
        // of reading out of bounds.
        const FrSkyRecord& first = parser.parse(path.string()).at(0).records.at(0);
        EXPECT_EQ(first.latitude, c.latitude) << c.file;
        EXPECT_EQ(first.longitude, c.longitude) << c.file;
        EXPECT_TRUE(first.gpsCourse) << c.file;
        EXPECT_TRUE(first.fuelPercent) << c.file;
        EXPECT_TRUE(first.gpsSpeed) << c.file;
        // These test presence, not value: a reading of 0 passes as well.
        EXPECT_TRUE(first.rssiPrimary && first.rssiSecondary) << c.file;
        // No GPS altitude column beside the position: Alt(m) is the GPS
        // sensor's, and no barometric altitude besides.
        EXPECT_TRUE(first.gpsAltitude) << c.file;
        EXPECT_FALSE(first.baroAltitude) << c.file;
        EXPECT_TRUE(first.satellites) << c.file;
        // The link's own readings, each from its own column.
        EXPECT_TRUE(first.vfrPrimary && first.vfrSecondary && first.rfPower) << c.file;
        EXPECT_TRUE(first.linkSNR && first.rfMode && first.downlinkRSSI && first.downlinkSNR && first.antenna)
            << c.file;
    }
}

}  // namespace
}  // namespace veltrana
