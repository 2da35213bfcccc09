/*
 * Checks how names of per-session files are built from a log's path and how they are taken apart
 * again. Writing replaces the log's extension with the session number and a new one; reading works
 * on the stem alone, without extension. The last loop joins both directions, so a change to the
 * written form has to be matched in the reader.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/Support/SessionFileName.hpp"

using namespace veltrana;

TEST(SessionFileName, FilesSitBesideTheLogOrInTheFolderAsked) {
    EXPECT_EQ(sessionFilePath("/logs/Flight_0412.TLM", 3, "kml"), "/logs/Flight_0412_session3.kml");
    // Only the last extension is dropped, so the dot inside a.b survives.
    EXPECT_EQ(sessionFilePath("a.b.tlm", 12, "tlmx"), "a.b_session12.tlmx");
    EXPECT_EQ(sessionFilePath("/logs/flight.TLM", 1, "csv"), "/logs/flight_session1.csv");
    // A fourth argument replaces the log's folder but keeps its stem.
    EXPECT_EQ(sessionFilePath("/logs/flight.TLM", 2, "gpx", "/out"), "/out/flight_session2.gpx");
    EXPECT_EQ(sessionFileName("Cub", 7, "tlmx"), "Cub_session7.tlmx");
}

TEST(SessionFileName, ReadsBackWhatItWritesAndNothingElse) {
    struct Case {
        std::string stem;
        bool read;
        std::string logName;
        std::optional<int> number;
        bool writtenCase = true;
    };
    // The underscore before the word is required while the log name may be empty, so _session1
    // reads and session3 does not. Digits must run to the end of the stem, which rules out
    // session3b.
    const Case cases[] = {
        {"flight_session3", true, "flight", 3},
        {"a.b_session12", true, "a.b", 12},
        {"Cub_Session4", true, "Cub", 4, false},  // a case-blind disk's spelling
        {"Cub_SESSION04", true, "Cub", 4, false},
        {"_session1", true, "", 1},
        {"x_session99999999999", true, "x", std::nullopt},  // beyond an int: the log's name still reads
        {"flight_session", false, "", std::nullopt},
        {"flight_session3b", false, "", std::nullopt},
        {"flight-session3", false, "", std::nullopt},
        {"session3", false, "", std::nullopt},
        {"flight_grid_session2x", false, "", std::nullopt},
        {"", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::optional<SessionFileStem> read = readSessionFileStem(c.stem);
        ASSERT_EQ(read.has_value(), c.read);
        // The refused stems end here, since there is no value to look into.
        if (!read) continue;
        EXPECT_EQ(read->logName, c.logName);
        EXPECT_EQ(read->sessionNumber, c.number);
        EXPECT_EQ(read->writtenCase, c.writtenCase);
    }
    // The numbers cover the step from one digit to two and the largest 32-bit int, which must
    // still read as a number.
    for (int number : {1, 9, 10, 2147483647}) {
        const std::string name = sessionFileName("Log 2026-05-04", number, "tlmx");
        // The five characters cut off are the dot and tlmx, because the reader takes a stem.
        const auto read = readSessionFileStem(std::string_view(name).substr(0, name.size() - 5));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->logName, "Log 2026-05-04");
        EXPECT_EQ(read->sessionNumber, number);
        EXPECT_TRUE(read->writtenCase);
    }
}
