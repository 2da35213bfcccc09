/*
 * Checks how a CSV log becomes sessions: header lookup, row decoding, the check for backward
 * times, the split at time gaps and the minimum size of a session. Most tests build a log as text,
 * read it through the fixture, then compare records, errors and the exact log messages. Times are
 * seconds of the day, so 36000 is 10:00:00. The logger keeps adding lines, so tests that read
 * twice clear it before counting again. The last two tests need no file and check the model name
 * and the decimal text on their own.
 */
#include "Parsers/FrSky/FrSkyParser.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Support/DomainError.hpp"
#include "Parsers/FrSky/FrSkyParserTestSupport.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using test::altitudeLog;
using test::evenly;
using test::FrSkyParserTest;
using test::kMay12;
using test::timeOfDay;

// ---------------------------------------------------------------------------

TEST_F(FrSkyParserTest, TooFewLinesIsInvalidCSVFormat) {
    // Blank lines do not count: the last text has four line breaks but one non-empty line, the
    // header, and fails just as the empty text does.
    for (const std::string& text : {std::string(""), std::string("Date,Time,Alt(m)\n"),
                                    std::string("\n\r\n\n"), std::string("\n\nDate,Time\n\n")}) {
        FrSkyError e = readError(text);
        EXPECT_EQ(e.errorCase(), FrSkyError::Case::invalidCSVFormat);
        EXPECT_EQ(logger->lines.size(), 1u);  // only the opening line
        // The parser logs again for the next text, so the count of one holds only from an empty
        // list.
        logger->lines.clear();
    }
}

TEST_F(FrSkyParserTest, MissingDateOrTimeColumn) {
    FrSkyError noDate = readError("Day,Time\nx,y\n");
    // A CSV from another program: the text says what a FrSky log looks like
    // rather than pointing at the mapping file.
    EXPECT_EQ(std::string(noDate.what()),
              "Required column 'Date' not found in CSV header: this file does not look like a FrSky telemetry log. "
              "A FrSky log starts with the columns 'Date' and 'Time', followed by one column per sensor value.");
    EXPECT_TRUE(logger->has(LogCategory::error, "ERROR: Could not find Date column in CSV headers"));
    EXPECT_TRUE(logger->has(LogCategory::error, "Available headers: Day, Time"));

    logger->lines.clear();
    FrSkyError noTime = readError("Date,Clock\nx,y\n");
    // The payload carries the bare column name, while what() wraps it in the full sentence.
    EXPECT_EQ(noTime.payload(), std::optional<std::string>("Time"));
    EXPECT_NE(std::string(noTime.what()).find("Required column 'Time' not found"), std::string::npos);
    EXPECT_EQ(std::string(noTime.what()).find("FrSkyMapping.json"), std::string::npos);
    EXPECT_TRUE(logger->has(LogCategory::error, "ERROR: Could not find Time column in CSV headers"));
    // Date was found here, yet it gets no tick line: the found columns are not listed when a
    // required one is missing.
    EXPECT_EQ(logger->countStartingWith(LogCategory::info, "  \u2713 Date"), 0u);
}

TEST_F(FrSkyParserTest, ReadsASessionWithItsColumnsAndLogLines) {
    // The spaces around Time are trimmed before the lookup. The GPS column holds latitude and
    // longitude in one cell, parted by a space, and fills two fields of the record.
    std::string csv = "Date, Time ,GPS,Hdg(@),Bat_(%),\"FM\"\n";
    for (int i = 0; i < 12; ++i) {
        csv += "2024-05-12," + timeOfDay(36000 + i) + ",46.5 6.6," + std::to_string(i) + ",80,\"OK\"\n";
    }
    // The date and time at the end of the file name are cut off and the remaining hyphen becomes a
    // space, which leaves "Flik Wing" as the model.
    const auto& sessions = read(csv, "Flik-Wing-2025-04-12-134607.csv");
    ASSERT_EQ(sessions.size(), 1u);
    // Compares addresses: parse() returns the parser's own list, so a reference kept from one read
    // does not survive as a snapshot of it.
    EXPECT_EQ(&sessions, &parser.sessions());
    const FrSkySession& s = sessions[0];
    EXPECT_EQ(s.sessionNumber, 1);
    EXPECT_EQ(s.modelName, "Flik Wing");
    EXPECT_EQ(s.records.size(), 12u);
    EXPECT_DOUBLE_EQ(s.baseTimestamp.secondsSince1970, kMay12 + 36000);
    // Row i carries heading i, so record 3 must show 3.0; a row lost or shifted would show here.
    EXPECT_EQ(s.records[3].gpsCourse, 3.0);
    EXPECT_EQ(s.records[3].fuelPercent, 80.0);
    EXPECT_EQ(s.records[3].latitude, 46.5);

    EXPECT_TRUE(logger->has(LogCategory::info, "Found 6 columns in CSV"));
    EXPECT_TRUE(logger->has(LogCategory::info, "  \u2713 Date: 'Date' (index 0)"));
    EXPECT_TRUE(logger->has(LogCategory::info, "  \u2713 Time: 'Time' (index 1)"));  // header cells trimmed
    EXPECT_TRUE(logger->has(LogCategory::info, "  \u2713 GPS Course: 'Hdg(@)' (index 3)"));
    EXPECT_TRUE(logger->has(LogCategory::debug, "  - GPS Altitude: not found (optional)"));
    // A column that was not found has index -1 in this summary.
    EXPECT_TRUE(logger->has(LogCategory::debug, "Mapped columns: Date=0, Time=1, GPS_Alt=-1, Baro_Alt=-1, VSpeed=-1"));
    EXPECT_TRUE(logger->has(LogCategory::debug, "Parsing 12 data rows..."));
    EXPECT_TRUE(logger->has(LogCategory::debug, "Base timestamp set from first record: 2024-05-12 10:00:00 +0000"));
    EXPECT_TRUE(logger->has(LogCategory::data,
                            "Line 2: gps_latitude=46.500000, gps_longitude=6.600000, gps_course=0.0\u00B0, "
                            "fuel_percent=80%"));
    EXPECT_EQ(logger->messages(LogCategory::data).size(), 12u);
    EXPECT_TRUE(logger->has(LogCategory::info, "Parsed 12 records from CSV"));
    EXPECT_TRUE(logger->has(LogCategory::info, "Created 1 session(s) from 12 records"));
    EXPECT_TRUE(logger->has(LogCategory::info, "  Session 1: 12 records, starts at 2024-05-12 10:00:00 +0000"));
    EXPECT_TRUE(logger->messages(LogCategory::warning).empty());
}

TEST_F(FrSkyParserTest, DataLineIsNotBuiltWhenNobodyWouldSeeIt) {
    logger->suppressStdout = true;  // no console and no log file: DATA goes nowhere
    // Without this check the empty list below would prove nothing, since a logger that wants DATA
    // lines would be a different case.
    ASSERT_FALSE(logger->wants(LogCategory::data));
    ASSERT_EQ(read(altitudeLog(evenly(36000, 12, 1))).size(), 1u);
    EXPECT_TRUE(logger->messages(LogCategory::data).empty());
}

TEST_F(FrSkyParserTest, ByteOrderMarkBeforeTheHeaderIsRemoved) {
    // Left in place, the three bytes would be part of the first header cell, which would then not
    // equal "Date", and a required column would be missing.
    const auto& sessions = read("\xEF\xBB\xBF" + altitudeLog(evenly(36000, 12, 1)));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(logger->has(LogCategory::info, "  \u2713 Date: 'Date' (index 0)"));
}

// Bytes that are not UTF-8 cost their row (FrSkyDamagedBytesTests); a
// file that cannot be read is a file error.
TEST_F(FrSkyParserTest, TextThatIsNotUTF8CostsItsRowAMissingFileIsAFileError) {
    std::string csv = altitudeLog(evenly(36000, 12, 1));
    // The date and time of this row are good and it comes 19 s after the last one, so only the
    // damaged cell can keep it from becoming a thirteenth record.
    csv += "2024-05-12,10:00:30.000,\xFF\xFE\n";
    ASSERT_EQ(read(csv).size(), 1u);
    EXPECT_EQ(parser.sessions()[0].records.size(), 12u);
    // Calls parse() directly because read() would first create the file.
    EXPECT_THROW(parser.parse(dir.file("absent.csv")), FileSystemError);
}

TEST_F(FrSkyParserTest, LineEndingsAndBlankLinesDoNotShiftLineNumbers) {
    std::string csv = "Date,Time,Alt(m)\r\n\r\n";
    for (int i = 0; i < 12; ++i) {
        csv += "2024-05-12," + timeOfDay(36000 + i) + "," + std::to_string(i);
        // Rows end in turn with a lone CR, with CRLF, and with two LFs and a U+2028 line
        // separator. Each of these has to end a line, and the empty lines they leave must not be
        // numbered.
        csv += (i % 3 == 0) ? "\r" : (i % 3 == 1 ? "\r\n" : "\n\n\u2028");
        if (i == 4) csv += "2024-05-12,bad,1\n";  // line 7 among the non-empty lines
    }
    ASSERT_EQ(read(csv).size(), 1u);
    EXPECT_EQ(parser.sessions()[0].records.size(), 12u);
    EXPECT_TRUE(logger->has(LogCategory::warning,
                            "Warning: Failed to parse line 7: Invalid timestamp: Could not parse '2024-05-12 bad' "
                            "\u2014 expected HH:MM:SS.mmm or MM:SS.mmm"));
    EXPECT_TRUE(logger->has(LogCategory::data, "Line 8: barometer_altitude=5.0m"));
    // The 13 rows are the 12 good ones and the bad one; the header and blank lines are not counted
    // as rows.
    EXPECT_TRUE(logger->has(LogCategory::warning, "Total parse errors: 1 out of 13 rows"));
}

TEST_F(FrSkyParserTest, LineWithTrailingCommaHasTheWrongCellCount) {
    std::string csv = "Date,Time,A,B,C,D,E,F,G,H,Alt(m)\n";
    for (int i = 0; i < 12; ++i) {
        // The extra comma in row 1 opens an empty twelfth cell. An empty cell counts like another,
        // so the whole row is refused although its eleven values are good.
        csv += "2024-05-12," + timeOfDay(36000 + i) + ",1,2,3,4,5,6,7,8,9" + (i == 1 ? "," : "") + "\n";
    }
    ASSERT_EQ(read(csv).size(), 1u);
    EXPECT_TRUE(logger->has(LogCategory::warning, "Warning: Line 3 has 12 values, expected 11"));
    EXPECT_EQ(parser.sessions()[0].records.size(), 11u);
}

// The reader only looks into the cells the mapping reads and counts the
// others: mapped cells after long runs of unmapped ones, of every width, read
// exactly, and a line with a cell too many or too few anywhere is refused.
TEST_F(FrSkyParserTest, CellsAreFoundPastRunsOfUnmappedOnes) {
    // The header has 34 columns: Date and Time, 20 unmapped, the altitude, 10 unmapped and the
    // vertical speed.
    std::string header = "Date,Time";
    for (int u = 1; u <= 20; ++u) header += ",U" + std::to_string(u);
    header += ",Alt(m)";
    for (int u = 21; u <= 30; ++u) header += ",U" + std::to_string(u);
    header += ",VSpd(m/s)\n";
    std::string csv = header;
    std::vector<int> good;
    const int kRows = 60;
    for (int i = 0; i < kRows; ++i) {
        // Rows 3, 10, 17 and so on up to 59 are wrong, nine of the 60. The odd ones (3, 17, 31,
        // 45, 59) get a cell too many, the even ones (10, 24, 38, 52) one too few.
        const int wrongBy = i % 7 == 3 ? (i % 2 ? 1 : -1) : 0;  // a cell too many or too few
        std::string line = "2024-05-12," + timeOfDay(36000 + i);
        // Widths run from 0 to 10 characters, so empty cells occur among the long ones. A row that
        // is one short loses the cell here if i divides by 3, as row 24 does, and otherwise in the
        // second run.
        for (int u = 1; u <= 20 + (wrongBy < 0 && i % 3 == 0 ? -1 : 0); ++u) line.append(",").append((i + u) % 11, 'u');
        line += "," + std::to_string(i) + ".5";
        for (int u = 21; u <= 30 + (wrongBy > 0 ? 1 : 0) + (wrongBy < 0 && i % 3 != 0 ? -1 : 0); ++u) {
            // When i is a multiple of 13 the width is 0 for each u, so these rows have a run of
            // nothing but commas before the last cell.
            line.append(",").append((i * u) % 13, 'v');
        }
        line += ",-0." + std::to_string(i + 1);
        csv += line + "\n";
        // Keeps the number of each row that should survive, since record k and row i drift apart:
        // row 3 is refused, so row 4 becomes record 3.
        if (wrongBy == 0) good.push_back(i);
    }
    const std::vector<FrSkySession>& sessions = read(csv);
    ASSERT_EQ(sessions.size(), 1u);
    const FrSkyRows& rows = sessions[0].records;
    ASSERT_EQ(rows.size(), good.size());
    for (std::size_t k = 0; k < good.size(); ++k) {
        const int i = good[k];
        // Exact comparison is right here, because a half has an exact binary form.
        EXPECT_EQ(rows.value(k, kFrSkyBaroAltitude), i + 0.5) << "row " << i;
        // Most of these fractions have no exact binary form, so the expected value comes from
        // converting the same text. Row 11 wrote "-0.12", and the reader must arrive at the very
        // same double.
        EXPECT_EQ(rows.value(k, kFrSkyVerticalSpeed), std::strtod(("-0." + std::to_string(i + 1)).c_str(), nullptr))
            << "row " << i;
    }
    for (int i = 0; i < kRows; ++i) {
        if (i % 7 != 3) continue;
        const int cells = 34 + (i % 2 ? 1 : -1);
        EXPECT_TRUE(logger->has(LogCategory::warning, "Warning: Line " + std::to_string(i + 2) + " has " +
                                                          std::to_string(cells) + " values, expected 34"))
            << "row " << i;
    }
}

TEST_F(FrSkyParserTest, ErrorCountCoversBothKindsButDecodingWarningsStopAfterTen) {
    std::string csv = "Date,Time,Alt(m)\n";
    // The order of the three blocks matters: fifteen errors are already counted when the first
    // unreadable time is met.
    for (int i = 0; i < 15; ++i) csv += "2024-05-12,10:00:00,1,extra\n";
    for (int i = 0; i < 3; ++i) csv += "2024-05-12,10h00,1\n";
    for (int i = 0; i < 12; ++i) csv += "2024-05-12," + timeOfDay(36000 + i) + ",1\n";
    ASSERT_EQ(read(csv).size(), 1u);
    // Warnings about the cell count have no limit, so each of the fifteen rows has its own.
    EXPECT_EQ(logger->countStartingWith(LogCategory::warning, "Warning: Line "), 15u);
    // Both kinds of error share one count, which stands at 15 by now. Past ten, a decoding failure
    // is counted but not written, so the three bad times show only in the total: 15 + 3 = 18.
    EXPECT_EQ(logger->countStartingWith(LogCategory::warning, "Warning: Failed to parse line "), 0u);
    EXPECT_TRUE(logger->has(LogCategory::warning, "Total parse errors: 18 out of 30 rows"));
}

TEST_F(FrSkyParserTest, EveryLineUndecodableReportsTheFirstError) {
    std::string csv = "Date,Time,Alt(m)\n2024-05-12,10:00:00,1,2\n";
    // Four parts fit neither of the accepted time forms, though the row has the right number of
    // cells.
    for (int i = 0; i < 4; ++i) csv += "2024-05-12,1:2:3:4,1\n";
    FrSkyError e = readError(csv);
    EXPECT_EQ(e.errorCase(), FrSkyError::Case::noValidRecords);
    EXPECT_EQ(std::string(e.what()),
              "No valid records found in CSV file \u2014 all rows failed to parse\n\n5 of 5 rows failed to parse.\n"
              "First error: Line 2 has 4 values, expected 3");
    EXPECT_TRUE(logger->has(LogCategory::error, "Error: No valid records found in CSV file"));
    EXPECT_TRUE(parser.sessions().empty());
}

TEST_F(FrSkyParserTest, BackwardInstantsAreComparedWithTheLastKeptOne) {
    // 10:00:00, :01, 09:59:59, :01, :02, then enough rows for a session.
    std::vector<double> times = {36000, 36001, 35999, 36001, 36002};
    for (double t : evenly(36003, 10, 1)) times.push_back(t);
    ASSERT_EQ(read(altitudeLog(times)).size(), 1u);
    // Of 15 rows only 09:59:59 goes. The second 10:00:01 equals the last kept instant and stays,
    // because only an earlier instant counts as backward.
    EXPECT_EQ(parser.sessions()[0].records.size(), 14u);
    EXPECT_EQ(logger->countStartingWith(LogCategory::warning, "Warning: Out-of-sequence"), 1u);
    EXPECT_TRUE(logger->has(LogCategory::warning,
                            "Warning: Out-of-sequence timestamp at row 2024-05-12 09:59:59 +0000 (after 2024-05-12 "
                            "10:00:01 +0000) \u2014 dropping record"));
    EXPECT_TRUE(logger->has(LogCategory::warning, "Dropped 1 out-of-sequence records (14 remaining)"));

    logger->lines.clear();
    // 36002 is later than its neighbour 36001 but still earlier than 36005, the last one kept, so
    // both are dropped. That leaves 1 + 10 of the 13 rows.
    times = {36005, 36001, 36002};
    for (double t : evenly(36006, 10, 1)) times.push_back(t);
    ASSERT_EQ(read(altitudeLog(times)).size(), 1u);
    EXPECT_TRUE(logger->has(LogCategory::warning, "Dropped 2 out-of-sequence records (11 remaining)"));
}

TEST_F(FrSkyParserTest, TenBackwardRecordsAreToleratedTheEleventhFailsTheFile) {
    std::vector<double> times = evenly(36100, 12, 1);
    // The last kept instant is 36111, so these ten rows, 36000 to 36009, all lie before it.
    for (int i = 0; i < 10; ++i) times.push_back(36000 + i);
    ASSERT_EQ(read(altitudeLog(times)).size(), 1u);
    // Only the first three dropped records get a warning of their own; the summary line gives the
    // full number.
    EXPECT_EQ(logger->countStartingWith(LogCategory::warning, "Warning: Out-of-sequence"), 3u);
    EXPECT_TRUE(logger->has(LogCategory::warning, "Dropped 10 out-of-sequence records (12 remaining)"));

    logger->lines.clear();
    // 36050 lies before 36111 and is the eleventh backward row. 36200 lies after it and would be
    // kept, so the total is 12 + 10 + 2 = 24 with 11 dropped.
    times.push_back(36050);
    times.push_back(36200);
    FrSkyError e = readError(altitudeLog(times));
    EXPECT_EQ(e.errorCase(), FrSkyError::Case::timestampsOutOfOrder);
    EXPECT_EQ(e.dropped(), 11);
    EXPECT_EQ(e.total(), 24);
    EXPECT_TRUE(logger->has(LogCategory::error,
                            "Error: Too many out-of-sequence timestamps (11 of 24) \u2014 file appears to be sorted "
                            "or corrupted"));
    // The earlier read's sessions stay after the failure.
    ASSERT_EQ(parser.sessions().size(), 1u);
    EXPECT_EQ(parser.sessions()[0].records.size(), 12u);
}

TEST_F(FrSkyParserTest, FileSortedNewestFirstIsRefused) {
    std::vector<double> times;
    // The first row is the latest, so the other 29 are all earlier than the last kept one, well
    // past the ten allowed.
    for (int i = 30; i > 0; --i) times.push_back(36000 + i);
    EXPECT_EQ(readError(altitudeLog(times)).errorCase(), FrSkyError::Case::timestampsOutOfOrder);
}

TEST_F(FrSkyParserTest, GapOfThresholdOrMoreStartsASession) {
    std::vector<double> times = evenly(36000, 12, 1);       // 36000 ... 36011
    for (double t : evenly(36310, 12, 1)) times.push_back(t);  // 299 s after the last
    for (double t : evenly(36621, 12, 1)) times.push_back(t);  // exactly 300 s after
    const auto& sessions = read(altitudeLog(times));
    ASSERT_EQ(sessions.size(), 2u);
    // The gap of 299 s stays under the threshold of 300 and joins the first two runs, 12 + 12
    // rows. The gap from 36321 to 36621 equals the threshold, and that is enough to split.
    EXPECT_EQ(sessions[0].records.size(), 24u);
    EXPECT_EQ(sessions[1].records.size(), 12u);
    EXPECT_EQ(sessions[1].sessionNumber, 2);
    EXPECT_DOUBLE_EQ(sessions[1].baseTimestamp.secondsSince1970, kMay12 + 36621);
    // The message names the first instant after the gap: 36621 is 621 s past 10:00:00, which is
    // 10:10:21.
    EXPECT_TRUE(logger->has(LogCategory::info, "Session boundary detected: 300s gap at 2024-05-12 10:10:21 +0000"));
    EXPECT_EQ(logger->countStartingWith(LogCategory::info, "Session boundary"), 1u);
}

TEST_F(FrSkyParserTest, ThresholdsDropGroupsAndSessionsAreNumberedAfterwards) {
    std::vector<double> times = evenly(36000, 10, 10.0 / 9.0);  // 10 records over exactly 10 s: kept
    for (double t : evenly(37000, 9, 7.5)) times.push_back(t);  // 9 records over a minute
    for (double t : evenly(38000, 50, 9.5 / 49)) times.push_back(t);  // 50 records over 9.5 s
    for (double t : evenly(39000, 20, 1)) times.push_back(t);
    const auto& sessions = read(altitudeLog(times));
    // A group has to meet both minimums, and meeting one exactly is enough. Nine records fail
    // although they span 60 s, and 50 records fail because they span 9.5 s.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].sessionNumber, 1);
    EXPECT_EQ(sessions[0].records.size(), 10u);
    // This is the fourth group in the log, but numbers are given after the two short ones are
    // gone, so it is session 2.
    EXPECT_EQ(sessions[1].sessionNumber, 2);
    EXPECT_EQ(sessions[1].records.size(), 20u);
    EXPECT_TRUE(logger->has(LogCategory::info, "Discarding group with 9 records (minimum: 10)"));
    EXPECT_TRUE(logger->has(LogCategory::info, "Discarding group with 9.5s duration (minimum: 10.0s)"));
    EXPECT_TRUE(
        logger->has(LogCategory::info, "Filtered 2 group(s) below minimum thresholds (10 records, 10.0s duration)"));
    // The 89 records include those of the discarded groups: 10 + 9 + 50 + 20.
    EXPECT_TRUE(logger->has(LogCategory::info, "Created 2 session(s) from 89 records"));
}

TEST_F(FrSkyParserTest, NoGroupPassingIsNoValidRecordsWithTheThresholds) {
    // Five rows one second apart span 4 s, so this log misses both minimums.
    FrSkyError e = readError(altitudeLog(evenly(36000, 5, 1)));
    // Every row parsed: the log is too short, no row failed.
    EXPECT_EQ(e.errorCase(), FrSkyError::Case::noValidRecords);
    EXPECT_EQ(std::string(e.what()),
              "No session in CSV file \u2014 its 5 rows parsed, but a session needs at least 10 rows spanning 10 "
              "seconds\n\nParsed 5 records, but no groups met minimum session thresholds (10 records, 10s duration)");
    EXPECT_TRUE(logger->has(LogCategory::error, "Error: No sessions met minimum thresholds"));

    // Changed settings show in the messages and take effect at the next read.
    parser.setMinimumSessionDuration(2.5);
    parser.setMinimumSessionRecords(3);
    logger->lines.clear();
    e = readError(altitudeLog(evenly(36000, 3, 1)));
    // Three rows now meet the lowered record minimum, but they span 2.0 s, under the new 2.5 s.
    EXPECT_TRUE(logger->has(LogCategory::info, "Discarding group with 2.0s duration (minimum: 2.5s)"));
    EXPECT_TRUE(std::string(e.what()).ends_with("(3 records, 2s duration)"));  // "%.0f" rounds to even
    // One row more gives a span of 3 s, and the same settings now let the group through.
    EXPECT_EQ(read(altitudeLog(evenly(36000, 4, 1))).size(), 1u);

    // The step from 36003 to 36005 is the only one that reaches 2 s. Each half has 4 rows over 3
    // s, which passes only because the lowered minimums are still in force.
    parser.setSessionGapThreshold(2.0);
    EXPECT_EQ(read(altitudeLog({36000, 36001, 36002, 36003, 36005, 36006, 36007, 36008})).size(), 2u);
}

TEST_F(FrSkyParserTest, OnlyDateAndTimeStillMakeSessions) {
    std::string csv = "Date,Time,Thr,LSW\n";
    for (int i = 0; i < 12; ++i) csv += "2024-05-12," + timeOfDay(36000 + i) + ",-1024,0x0000000000000007\n";
    const auto& sessions = read(csv);
    ASSERT_EQ(sessions.size(), 1u);
    const FrSkyRecord& r = sessions[0].records[0];
    EXPECT_FALSE(r.latitude || r.baroAltitude || r.rxVoltage || r.fuelPercent || r.distance);
    // None of the sensor columns is mapped, so the line has nothing to list after its prefix.
    EXPECT_TRUE(logger->has(LogCategory::data, "Line 2: "));
}

TEST_F(FrSkyParserTest, QuotedHeaderCellKeepsItsQuotes) {
    std::string csv = "Date,Time,\"Alt(m)\"\n";
    for (int i = 0; i < 12; ++i) csv += "2024-05-12," + timeOfDay(36000 + i) + ",5\n";
    ASSERT_EQ(read(csv).size(), 1u);
    // The name is looked up with the quotes still on it and does not match, so the column is
    // treated as unmapped. The session is still made, because Date and Time are enough.
    EXPECT_FALSE(parser.sessions()[0].records[0].baroAltitude);
}

// A log followed by a long run of one byte (NUL from a failed card copy, as a
// sparse file or written out) is read up to where its text ends, with a
// warning; a header and nothing but filler is the usual format error.
TEST_F(FrSkyParserTest, AFillerTailIsLeftUnreadWithAWarning) {
    const std::string log = altitudeLog(evenly(36000.0, 20, 1.0));
    for (const bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "sparse" : "written");
        // 256 MiB for the sparse file and 70,000 bytes for the written one.
        const std::size_t length = sparse ? std::size_t{256} << 20 : 70'000;
        const std::string path = dir.file(sparse ? "Sparse.csv" : "Written.csv");
        test::writeText(path, sparse ? log : log + std::string(length, '\0'));
        // Growing the file makes the added part read as zero bytes without writing them, which
        // keeps a tail of this size cheap on file systems with sparse files.
        if (sparse) std::filesystem::resize_file(path, log.size() + length);
        logger->lines.clear();
        // Not read(), which would write the file anew and lose the tail.
        const std::vector<FrSkySession>& sessions = parser.parse(path);
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].records.size(), 20u);
        // The filler starts right after the log's text, so its offset equals the log's size and
        // the skipped count is the whole tail.
        EXPECT_TRUE(logger->has(LogCategory::warning, "Skipped " + std::to_string(length) +
                                                         " bytes at the end of the file (all 0x00 from offset " +
                                                         std::to_string(log.size()) + "): no telemetry there"));
    }
    const std::string headerOnly = dir.file("Header.csv");
    test::writeText(headerOnly, "Date,Time,Alt(m)\n");
    // Grows the file to 1 GiB in total. What remains as text is a lone header, which is too few
    // lines.
    std::filesystem::resize_file(headerOnly, std::uintmax_t{1} << 30);
    try {
        parser.parse(headerOnly);
        ADD_FAILURE() << "a header and filler were read as a log";
    } catch (const FrSkyError& e) {
        EXPECT_EQ(e.errorCase(), FrSkyError::Case::invalidCSVFormat);
    }
}

// Filler (NUL bytes of a failed copy, erased 0xFF bytes) anywhere in a log
// and whatever follows it is stepped over unread: the rows read are those of
// the log without it, on one thread or several, with one warning for it.
TEST_F(FrSkyParserTest, FillerAnywhereIsSkippedWithOneWarning) {
    const std::string shortLog = altitudeLog(evenly(36000.0, 40, 1.0));
    // 40,000 rows half a second apart end about 5 h 33 min after 10:00:00, so the log stays within
    // one day.
    const std::string longLog = altitudeLog(evenly(36000.0, 40'000, 0.5));
    // Gives the offset just past the given number of line breaks, counting the header's, so 20
    // means after the header and 19 rows. The log must have that many: find() would otherwise
    // return npos, and adding 1 wraps it to 0.
    const auto afterLine = [](const std::string& log, std::size_t line) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < line; ++i) at = log.find('\n', at) + 1;
        return at;
    };
    struct Case {
        const char* name;
        const std::string* log;
        std::vector<std::size_t> at;  // where runs go, in the log without them, last first
        std::size_t length;
        char byte;
        std::string after;  // added at the file's end
        bool hole = false;
    };
    // Each run goes in at a line boundary, so no row is cut and the result can be compared with
    // the plain log row by row.
    const std::vector<Case> cases{
        {"NUL between rows", &shortLog, {afterLine(shortLog, 20)}, 70'000, '\0', ""},
        {"0xFF between rows", &shortLog, {afterLine(shortLog, 20)}, 70'000, '\xFF', ""},
        {"NUL right after the header", &shortLog, {afterLine(shortLog, 1)}, 70'001, '\0', ""},
        {"NUL at the end, then a line break", &shortLog, {shortLog.size()}, 70'000, '\0', "\n"},
        {"0xFF at the end, then a line break", &shortLog, {shortLog.size()}, 70'000, '\xFF', "\n"},
        {"a hole between rows", &shortLog, {afterLine(shortLog, 20)}, std::size_t{3} << 20, '\0', "", true},
        {"NUL between the rows of a long log", &longLog, {afterLine(longLog, 20'000)}, 70'000, '\0', ""},
        {"NUL at the end of a long log", &longLog, {longLog.size()}, 70'000, '\0', ""},
        {"0xFF twice in a long log", &longLog, {afterLine(longLog, 30'000), afterLine(longLog, 10'000)}, 70'000,
         '\xFF', ""},
    };
    // The lambda's return type drops the reference, so callers get a copy. A reference would show
    // the sessions of whatever the parser read last.
    const auto readPlain = [&](const std::string& text, const char* name) {
        test::writeText(dir.file(name), text);
        return parser.parse(dir.file(name));
    };
    const std::vector<FrSkySession> shortRead = readPlain(shortLog, "Short.csv");
    const std::vector<FrSkySession> longRead = readPlain(longLog, "Long.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = *c.log;
        for (std::size_t at : c.at) text.insert(at, c.length, c.byte);
        text += c.after;
        const std::string path = dir.file("Filled.csv");
        if (c.hole) {
            // Builds the same bytes as text in three steps: the part before the run, a file grown
            // by the run's length, then the rest appended. This form handles one run only, the one
            // at at[0].
            test::writeText(path, text.substr(0, c.at[0]));
            std::filesystem::resize_file(path, c.at[0] + c.length);
            // The temporary stream closes at the end of this statement, so the rest is on disk
            // before parse() opens the file.
            std::ofstream(path, std::ios::binary | std::ios::app) << text.substr(c.at[0] + c.length);
        } else {
            test::writeText(path, text);
        }
        logger->lines.clear();
        const std::vector<FrSkySession>& sessions = parser.parse(path);
        const std::vector<FrSkySession>& expected = c.log == &shortLog ? shortRead : longRead;
        EXPECT_EQ(logger->countStartingWith(LogCategory::warning, "Skipped "), 1u);
        // Together with the count above, this rules out other warnings, such as one for a damaged
        // row at the edge of the filler. Two runs still make one warning.
        EXPECT_EQ(logger->messages(LogCategory::warning).size(), 1u);
        ASSERT_EQ(sessions.size(), expected.size());
        for (std::size_t s = 0; s < sessions.size(); ++s) {
            ASSERT_EQ(sessions[s].records.size(), expected[s].records.size());
            for (std::size_t i = 0; i < sessions[s].records.size(); ++i) {
                // ASSERT stops at the first differing row; with EXPECT, a shift in the long log
                // could report tens of thousands of rows.
                ASSERT_EQ(sessions[s].records.instant(i).secondsSince1970,
                          expected[s].records.instant(i).secondsSince1970) << "row " << i;
                ASSERT_EQ(sessions[s].records.value(i, kFrSkyBaroAltitude), expected[s].records.value(i, kFrSkyBaroAltitude))
                    << "row " << i;
            }
        }
    }
}

// Readers sharing one mapping (a fuzz run's inputs do) read a log as a
// reader with a copy of its own does, and keep the mapping alive themselves;
// a log of one block and one of several read alike.
TEST_F(FrSkyParserTest, ReadersSharingOneMappingReadAsAReaderWithItsOwn) {
    auto mapping = std::make_shared<const FrSkyMappingConfig>(test::bundledMapping());
    FrSkyParser first(logger, mapping);
    FrSkyParser second(logger, mapping);
    // From here on only the two readers own the mapping. A reader that held a plain reference
    // would be left with a dangling one.
    mapping.reset();
    std::vector<double> times = evenly(36000.0, 20, 1.0);
    std::string longLog = altitudeLog(evenly(36000.0, 40'000, 0.5));
    for (const std::string& text : {altitudeLog(times), longLog}) {
        SCOPED_TRACE(text.size());
        const std::string path = dir.file("Shared.csv");
        test::writeText(path, text);
        const std::vector<FrSkySession> own = parser.parse(path);
        for (FrSkyParser* reader : {&first, &second}) {
            const std::vector<FrSkySession>& shared = reader->parse(path);
            ASSERT_EQ(shared.size(), own.size());
            for (std::size_t s = 0; s < own.size(); ++s) {
                ASSERT_EQ(shared[s].records.size(), own[s].records.size());
                // A sample is enough here: about 413 rows of the long log, and row 0 alone of the
                // short one, whose record count is compared above.
                for (std::size_t i = 0; i < own[s].records.size(); i += 97) {
                    EXPECT_EQ(shared[s].records.instant(i).secondsSince1970, own[s].records.instant(i).secondsSince1970);
                    EXPECT_EQ(shared[s].records.value(i, kFrSkyBaroAltitude), own[s].records.value(i, kFrSkyBaroAltitude));
                }
            }
        }
    }
    // Guards the test's own premise: at 524,288 bytes or less the long log might not reach the
    // path for several blocks.
    EXPECT_GT(longLog.size(), std::size_t{1} << 19) << "the long log spans several of the reader's blocks";
}

TEST(FrSkyModelName, FromTheFileName) {
    struct Case {
        const char* path;
        const char* model;
    };
    // The folder and the last extension go first, so "a.b.csv" keeps "a.b". A date at the end is
    // cut only when a time follows it, as 14-30-00 or 072630; "Glider-2024-05-12" therefore keeps
    // its digits. Remaining hyphens become spaces and the ends are trimmed, which turns " Spaced
    // -" into "Spaced". If nothing is left, the name is "Unknown Model".
    const std::vector<Case> cases = {
        {"/logs/MyPlane-2024-05-12-14-30-00.csv", "MyPlane"},
        {"My-Plane-2.csv", "My Plane 2"},
        {"-2024-05-12-14-30-00.csv", "Unknown Model"},
        {"Glider-2024-05-12.csv", "Glider 2024 05 12"},
        {"/sd/LOGS/Flik-Wing-2025-04-12-134607.csv", "Flik Wing"},  // how the radios name their logs
        {"Allusive-2025-05-17-072630.csv", "Allusive"},
        {"CRSF-2021-08-29.csv", "CRSF 2021 08 29"},
        {" Spaced -.csv", "Spaced"},
        {"a.b.csv", "a.b"},
        {"-2024-05-12-072630.CSV", "Unknown Model"},
    };
    for (const Case& c : cases) EXPECT_EQ(FrSkyParser::extractModelName(c.path), c.model) << c.path;
}

TEST(FrSkyDecimalText, ShortestFormWithAPointOnWholeNumbers) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers get ".0" while they are written as plain digits; a text with an exponent gets
    // none. 9007199254740991 is still plain, and the next whole number, 2 to the power 53,
    // switches to the exponent form. The sign of -0.0 is kept, which only a comparison of texts
    // can show, since -0.0 == 0.0.
    const Case cases[] = {
        {10.0, "10.0"},
        {9.5, "9.5"},
        {0.1, "0.1"},
        {100000.0, "100000.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e16, "1e+16"},
        // Whole numbers on either side of where their digits alone are written.
        {-91.0, "-91.0"},
        {1.0, "1.0"},
        {999999999999999.0, "999999999999999.0"},
        {1e15, "1000000000000000.0"},
        {9007199254740992.0, "9.007199254740992e+15"},
        {-1.5, "-1.5"},
        // The longest texts of each form, which must fit the room a text
        // written in place is given.
        {-0.00012345678901234567, "-0.00012345678901234567"},
        {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
        {-4503599627370495.5, "-4503599627370495.5"},
        {-9007199254740991.0, "-9007199254740991.0"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortestDecimalText(c.value), c.text);
        // The text already in the string has to stay, so the appending form starts from a
        // non-empty one.
        std::string appended = "x=";
        appendShortestDecimalText(appended, c.value);
        EXPECT_EQ(appended, std::string("x=") + c.text);
        char room[kShortestDecimalRoom];
        // The return value marks where the text ends, so the buffer needs neither clearing nor a
        // closing zero.
        EXPECT_EQ(std::string(room, writeShortestDecimalText(room, c.value)), c.text);
    }
}

}  // namespace
}  // namespace veltrana
