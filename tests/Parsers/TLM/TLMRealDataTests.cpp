/*
 * Parses each shared TLM log with its own parser and logger, then checks that sessions count up
 * from 1 and that their records stay within the session's bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Parsers/TLM/TLMParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

// What must hold for any real log, whatever it records.
TEST(TLMRealData, EveryRealLogReadsConsistently) {
    VELTRANA_REQUIRE_SHARED(shared);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(shared / "realdata" / "tlm")) {
        if (entry.path().extension() != ".TLM" && entry.path().extension() != ".tlm") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        auto logger = std::make_shared<test::RecordingLogger>();
        TLMParser parser(logger);
        // A throw here ends the whole test, so the logs after this one go unchecked.
        ASSERT_NO_THROW(parser.parseFile(entry.path().string()));
        const auto& sessions = parser.sessions();
        if (sessions.empty()) {
            EXPECT_TRUE(logger->has("[ERROR] No sessions found - cannot parse file"));
            continue;
        }
        const auto fileSize = static_cast<std::int64_t>(parser.fileSize());
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            EXPECT_EQ(sessions[i].sessionNumber(), static_cast<int>(i) + 1);
            // The next session's header bounds this one; the last session runs to the end of the
            // file.
            const std::int64_t end = i + 1 < sessions.size() ? sessions[i + 1].headerOffset() : fileSize;
            for (const TLMRecord& r : parser.getRecords(sessions[i].sessionNumber())) {
                EXPECT_GE(r.fileOffset(), sessions[i].startOffset());
                // With end at 1000, a record may start at 980 at the latest.
                EXPECT_LE(r.fileOffset() + 20, end);  // inside its area: partial records are never cut
                EXPECT_EQ(r.sessionNumber(), sessions[i].sessionNumber());
            }
        }
    }
    // Without this, a folder holding no logs would pass with nothing checked.
    EXPECT_GT(files, 0);
}
